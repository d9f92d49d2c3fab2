// Where the main window opens, from the rules alone: the first window on screens of common
// sizes, and a remembered placement kept, cut to its screen, or dropped when no screen shows it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Settings.h"
#include "WindowPlacement.h"

using placement::Placement;

namespace
{
bool inside(const QRect& outer, const QRect& inner) { return outer.contains(inner); }
} // namespace

TEST(WindowPlacement, theFirstWindowIs1280By820WhenItFitsAndOtherwiseFitsTheScreensFreeArea)
{
    struct Case
    {
        QRect available;
        QSize expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1600, 1000), QSize(1280, 820)},
        {QRect(0, 0, 1920, 1050), QSize(1280, 820)},
        {QRect(0, 0, 1366, 768), QSize(1280, 728)},   // a laptop without a panel
        {QRect(0, 32, 1366, 736), QSize(1280, 696)},  // the same with a top panel
        {QRect(0, 0, 1024, 600), QSize(1024, 560)},   // a netbook
        {QRect(0, 0, 800, 500), QSize(800, 480)},     // smaller than the smallest window: that size
    };
    for (const auto& c : cases)
    {
        const QRect r = placement::firstRect(c.available);
        EXPECT_EQ(r.size(), c.expected) << c.available.width() << "x" << c.available.height();
        if (c.available.height() - placement::titleBarAllowance >= placement::smallestHeight)
        {
            EXPECT_TRUE(inside(c.available, r)) << "x " << r.x() << " y " << r.y();
            EXPECT_GE(r.top(), c.available.top() + std::min(placement::titleBarAllowance,
                                                            c.available.height() - r.height()));
        }
    }
    // Centred where there is room on every side, as before.
    EXPECT_EQ(placement::firstRect(QRect(0, 0, 1600, 1000)), QRect(160, 90, 1280, 820));
}

TEST(WindowPlacement, aRememberedPlacementOpensAgainOnAScreenThatStillShowsItAndIsCutToThatScreen)
{
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1366, 768);
    const std::vector<QRect> both {left, right}, onlyLeft {left};

    // On the second screen, as left.
    const Placement there {QRect(2000, 100, 1000, 600), false};
    EXPECT_EQ(placement::choose(there, both, left), there);
    // Maximised stays maximised, with its normal size for later.
    const Placement big {QRect(100, 100, 1200, 800), true};
    EXPECT_EQ(placement::choose(big, both, left), big);
    // The second screen is gone: the first window on the primary screen instead.
    EXPECT_EQ(placement::choose(there, onlyLeft, left), (Placement {placement::firstRect(left), false}));
    // Larger than the screen it is on now: cut to it, moved in.
    const Placement tooBig {QRect(1950, 50, 1800, 1000), false};
    const Placement cut = placement::choose(tooBig, both, left);
    EXPECT_TRUE(inside(right, cut.rect)) << cut.rect.x() << "," << cut.rect.y() << " " << cut.rect.width() << "x"
                                         << cut.rect.height();
    // Only a sliver left on a screen is not enough to grab: the first window instead.
    EXPECT_EQ(placement::choose(Placement {QRect(-980, 100, 1000, 600), false}, onlyLeft, left).rect,
              placement::firstRect(left));
    // Across two screens, it opens on the first that shows enough of it, moved in to fit there.
    const Placement across {QRect(1500, 100, 1000, 600), false};
    EXPECT_EQ(placement::choose(across, both, left).rect, QRect(920, 100, 1000, 600));
    // Nothing remembered.
    EXPECT_EQ(placement::choose(std::nullopt, both, left).rect, placement::firstRect(left));
}

TEST(WindowPlacement, theRememberedTextIsReadBackAndDamagedTextIsIgnored)
{
    for (const Placement& p : {Placement {QRect(10, -20, 900, 600), false}, Placement {QRect(0, 0, 4000, 3000), true}})
        EXPECT_EQ(placement::fromText(placement::toText(p)), p) << placement::toText(p);
    EXPECT_EQ(placement::toText({QRect(10, 20, 900, 600), true}), "10,20,900,600,max");
    for (const char* bad : {"", "10,20,900", "10,20,900,600,min", "10,20,900,600,max,1", "a,20,900,600",
                            "10,20,700,600", "10,20,900,3001", "10,20,900,600 ", "1e3,20,900,600",
                            "99999999999,0,900,600", "10,,900,600"})
        EXPECT_FALSE(placement::fromText(bad)) << bad;
}

TEST(WindowPlacement, thePlacementLivesInTheSettingsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tolva Remote/Tolva Remote.settings"));
    {
        Settings s(file);
        EXPECT_FALSE(placement::load(s));
        placement::store(s, {QRect(30, 40, 1000, 700), true});
    }
    Settings again(file);
    EXPECT_EQ(again.value(placement::settingsKey), "30,40,1000,700,max");
    EXPECT_EQ(placement::load(again), (Placement {QRect(30, 40, 1000, 700), true}));
}
