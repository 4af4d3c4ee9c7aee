// The shared pseudo-random generator and the start-up profile points it draws.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "material/Material.h"
#include "shapes/Profile.h"

namespace {

// Pins the exact numbers the generator gives and how the profile set-up uses them. The generator's
// state is gMaterial.randomSeed, which draws move on, so ResetMaterial comes before a known
// sequence to start again from seed 0. A range includes its lower bound and excludes its upper
// one. The last test replays the same draws to check the profile points.
struct Sequence { int lo, hi; std::vector<int> expected; };

TEST(RandomInRange, KnownSequencesFromSeedZero)
{
    const Sequence cases[] = {
        {0, 255, {18, 52, 88, 124, 129, 161, 229, 46}},
        {-1000, 1000, {-858, -590, -306, -21}},
    };
    for (const Sequence& c : cases) {
        ResetMaterial();
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(RandomInRange(c.lo, c.hi), c.expected[k]) << c.lo << ".." << c.hi << " draw " << k;
    }
}

TEST(RandomInRange, StaysBelowUpperBound)
{
    ResetMaterial();
    // Both start outside the range drawn, so the first value replaces each of them.
    int lowest = 1 << 20, highest = -(1 << 20);
    for (int k = 0; k < 200000; ++k) {
        const int r = RandomInRange(0, 255);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 254);

    for (int k = 0; k < 200000; ++k) {
        const int r = RandomInRange(-1000, 1000);
        ASSERT_GE(r, -1000);
        ASSERT_LT(r, 1000);
    }
}

TEST(RandomInRange, ClockSeedCanBeFixed)
{
    ResetMaterial();
    gMaterial.fixedClockSeed = true;
    gMaterial.clockSeed = 0xBEEF;
    RandomInRange(0, 10);
    SeedRandomFromClock();
    EXPECT_EQ(gMaterial.randomSeed, 0xBEEF);
}

TEST(ProfilePoints, DrawnXThenYFromTheGenerator)
{
    ResetMaterial();
    ResetProfile();
    DrawInitialProfilePoints();
    // From seed 0 the first two draws in 0..399 are 28 and 81.
    EXPECT_EQ(gProfile.points[0][0], 28);
    EXPECT_EQ(gProfile.points[0][1], 81);

    // The copy keeps the points while the generator restarts and the same 16 draws are replayed, x
    // before y for each of the 8 points.
    const ProfileState drawn = gProfile;
    ResetMaterial();
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(drawn.points[p][0], RandomInRange(0, 399)) << "point " << p;
        EXPECT_EQ(drawn.points[p][1], RandomInRange(0, 399)) << "point " << p;
    }
    EXPECT_EQ(drawn.currentSegment, 0);
    EXPECT_EQ(drawn.segmentParameters[1][1], 0);
}

} // namespace
