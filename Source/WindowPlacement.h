// Where the main window opens: the size and place the user left it at, when a screen still shows
// them, else a first window that fits the screen's available area (1280 x 820 when it fits).
// The pure rules here need no display; WindowKeeper applies and remembers them on the real window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QRect>

class Settings;

namespace placement
{
constexpr int preferredWidth = 1280, preferredHeight = 820;
constexpr int smallestWidth = 720, smallestHeight = 480;
constexpr int largestWidth = 4000, largestHeight = 3000;
// Room kept above the content area for a window manager's title bar, which the content size
// does not include.
constexpr int titleBarAllowance = 40;
// The settings key: "x,y,width,height" of the content area, then ",max" when maximised.
constexpr const char* settingsKey = "windowPlacement";

struct Placement
{
    QRect rect; // the content area in screen coordinates (the normal one while maximised)
    bool maximised = false;
    bool operator==(const Placement&) const = default;
};

std::string toText(const Placement& p);
// Nothing for text that is not four integers (and an optional ",max") with a size in the limits.
std::optional<Placement> fromText(const std::string& text);

// The first window on a screen with this available area: 1280 x 820 when it fits below the title
// bar, else as much of the area as there is (never below 720 x 480), centred.
QRect firstRect(const QRect& available);

// The saved placement when one of the screens (their available areas) still shows enough of it
// to grab (its size cut to that screen when larger), else the first window on the primary screen.
Placement choose(const std::optional<Placement>& saved, const std::vector<QRect>& screens, const QRect& primary);

std::optional<Placement> load(const Settings& settings);
// Saves at once when the text differs from what is stored.
void store(Settings& settings, const Placement& p);
} // namespace placement
