/*
 * Turns a window placement into short settings text and back, and picks where the window opens.
 * Loading parses strictly, so malformed or out-of-range text counts as nothing saved. A saved
 * rectangle is used when some screen shows enough of it, otherwise a centred default on the
 * primary screen; both pass through the same fitting step.
 */
#include "WindowPlacement.h"

#include <algorithm>
#include <charconv>

#include "Settings.h"

namespace placement
{
namespace
{
// How much of the window a screen must show for it to open there: enough to grab and move it.
constexpr int grabWidth = 200, grabHeight = 100;

bool readInt(std::string_view text, int& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Requiring the parse to reach the end refuses text such as "12px"; overflow fails through ec.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool showsEnough(const QRect& screen, const QRect& rect)
{
    const QRect seen = screen.intersected(rect);
    // A rect at x 1800, 1000 wide, shows 120 pixels on a 1920 screen starting at 0: under 200, so
    // it is refused.
    return seen.width() >= std::min(grabWidth, rect.width()) && seen.height() >= std::min(grabHeight, rect.height());
}

// The rect made to fit inside the screen's area (below the title bar allowance), moved in as
// little as needed.
QRect fitInto(const QRect& screen, QRect rect)
{
    const QRect room = screen.adjusted(0, std::min(titleBarAllowance, screen.height() - smallestHeight), 0, 0);
    rect.setWidth(std::clamp(std::min(rect.width(), room.width()), smallestWidth, largestWidth));
    rect.setHeight(std::clamp(std::min(rect.height(), room.height()), smallestHeight, largestHeight));
    // right() is left + width - 1, hence the + 1. In a room from 0 to 1919, a rect 1000 wide at
    // 1500 moves to 920. The max keeps the clamp's bounds in order when the smallest width exceeds
    // the room; the left edge then wins.
    rect.moveLeft(std::clamp(rect.left(), room.left(), std::max(room.left(), room.right() + 1 - rect.width())));
    rect.moveTop(std::clamp(rect.top(), room.top(), std::max(room.top(), room.bottom() + 1 - rect.height())));
    return rect;
}
} // namespace

std::string toText(const Placement& p)
{
    const QRect& r = p.rect;
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) + "," +
           std::to_string(r.height()) + (p.maximised ? ",max" : "");
}

std::optional<Placement> fromText(const std::string& text)
{
    if (text.size() > 64)
        return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    for (size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1))
        parts.push_back(rest.substr(0, comma));
    // The text after the last comma is a part too, so a trailing comma gives an empty fifth part
    // and is refused.
    parts.push_back(rest);
    Placement p;
    if (parts.size() == 5 && parts[4] == "max")
        p.maximised = true;
    else if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i)
        if (!readInt(parts[static_cast<size_t>(i)], v[i]))
            return std::nullopt;
    if (v[2] < smallestWidth || v[2] > largestWidth || v[3] < smallestHeight || v[3] > largestHeight)
        return std::nullopt;
    // Negative positions are normal for a screen left of or above the primary one.
    if (std::abs(v[0]) > 100000 || std::abs(v[1]) > 100000)
        return std::nullopt;
    p.rect = QRect(v[0], v[1], v[2], v[3]);
    return p;
}

QRect firstRect(const QRect& available)
{
    const int w = std::clamp(std::min(preferredWidth, available.width()), smallestWidth, preferredWidth);
    const int h = std::clamp(std::min(preferredHeight, available.height() - titleBarAllowance), smallestHeight,
                             preferredHeight);
    QRect rect(0, 0, w, h);
    rect.moveCenter(available.center());
    return fitInto(available, rect);
}

Placement choose(const std::optional<Placement>& saved, const std::vector<QRect>& screens, const QRect& primary)
{
    // The first screen in the list that shows enough wins, even if a later one shows more.
    if (saved)
        for (const QRect& screen : screens)
            if (showsEnough(screen, saved->rect))
                return {fitInto(screen, saved->rect), saved->maximised};
    return {firstRect(primary), false};
}

std::optional<Placement> load(const Settings& settings)
{
    return settings.available() ? fromText(settings.value(settingsKey)) : std::nullopt;
}

void store(Settings& settings, const Placement& p)
{
    const std::string text = toText(p);
    // Unchanged text is not written, so repeated flushes cause no save.
    if (!settings.available() || settings.value(settingsKey) == text)
        return;
    settings.setValue(settingsKey, text);
    settings.saveIfNeeded();
}
} // namespace placement
