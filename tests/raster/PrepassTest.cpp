// Tests of the pre-pass walks: nearest depth, the four nearest layers and the fragment count, on hand-made triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "raster/Prepass.h"

namespace {

constexpr int kW = 40, kH = 40, kCells = kW * kH;

// Pre-pass triangles are given as three screen positions and depths.
struct PassTriangle {
    int16_t x[3], y[3];
    float z[3];
};

// A W x H area with four depth slots per pixel and a byte count per pixel.
class PrepassTest : public ::testing::Test {
protected:
    std::vector<float> depth = std::vector<float>(size_t(kCells) * 4, 6000.1f);
    std::vector<uint8_t> counts = std::vector<uint8_t>(kCells, 0);

    float* Depth() { return depth.data(); }
    void FillDepth(float value) { std::fill(depth.begin(), depth.end(), value); }
    void Nearest(const PassTriangle& t) { DepthPrepassNearest(t.x, t.y, t.z, depth.data(), kW, kH); }
    void Layers(const PassTriangle& t) { DepthPrepassLayers(t.x, t.y, t.z, depth.data(), kW, kH); }
    void Count(const PassTriangle& t) { CountFragments(t.x, t.y, counts.data(), kW, kH); }
    uint32_t CountSum() const {
        uint32_t total = 0;
        for (uint8_t c : counts) total += c;
        return total;
    }
};

TEST_F(PrepassTest, LayersKeepTheFourNearestInOrder) {
    for (float z : {5.0f, 3.0f, 3.0f, 9.0f, 1.0f, 7.0f}) Layers(PassTriangle{{5, 10, 5}, {5, 5, 10}, {z, z, z}});
    const float* slots = Depth() + (6 * kW + 6) * 4;
    EXPECT_EQ(std::vector<float>(slots, slots + 4), (std::vector<float>{1.0f, 3.0f, 3.0f, 5.0f}));
    // A pixel the triangle missed keeps the clear value in every slot.
    const float* untouched = Depth() + (20 * kW + 20) * 4;
    EXPECT_EQ(std::vector<float>(untouched, untouched + 4), std::vector<float>(4, 6000.1f));
}

TEST_F(PrepassTest, DepthKeepingMatchesThePlainStatementBitForBit) {
    // Layers: slot i takes d[i-1] where z < d[i-1], else z where z < d[i], else keeps d[i].
    // Nearest: the cell takes z where z < d. Ties, zeros of both signs, infinities and a
    // non-number, compared bit for bit after every triangle.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float sequence[] = {5.0f, -0.0f, 0.0f, -0.0f, nan, 3.0f, inf, -inf, 0.0f, 3.0f, -0.0f, 6000.1f, -inf};
    const int cell = 5 * kW + 5;   // the first pixel of the first row takes z unstepped
    float expected[4] = {6000.1f, 6000.1f, 6000.1f, 6000.1f};
    for (float z : sequence) {
        SCOPED_TRACE(z);
        float next[4];
        for (int i = 0; i < 4; ++i) next[i] = i > 0 && z < expected[i - 1] ? expected[i - 1] : z < expected[i] ? z : expected[i];
        std::copy(next, next + 4, expected);
        Layers(PassTriangle{{5, 10, 5}, {5, 5, 10}, {z, z, z}});
        const float* slots = Depth() + cell * 4;
        EXPECT_EQ(std::memcmp(slots, expected, sizeof expected), 0)
            << slots[0] << " " << slots[1] << " " << slots[2] << " " << slots[3];
    }
    FillDepth(6000.1f);
    float nearest = 6000.1f;
    for (float z : sequence) {
        SCOPED_TRACE(z);
        if (z < nearest) nearest = z;
        Nearest(PassTriangle{{5, 10, 5}, {5, 5, 10}, {z, z, z}});
        EXPECT_EQ(std::memcmp(Depth() + cell, &nearest, sizeof nearest), 0) << Depth()[cell];
    }
}

TEST_F(PrepassTest, NearestPassInterpolatesDepthAndRespectsItsLimits) {
    // Flat top at row 2: rows 2..11, span depth = x - 2.
    Nearest(PassTriangle{{2, 12, 2}, {2, 2, 12}, {0.0f, 10.0f, 0.0f}});
    EXPECT_EQ(Depth()[2 * kW + 2], 0.0f);
    EXPECT_EQ(Depth()[4 * kW + 7], 5.0f);
    EXPECT_EQ(Depth()[2 * kW + 12], 6000.1f);   // the right end is out
    EXPECT_EQ(Depth()[12 * kW + 2], 6000.1f);   // row yC is out
    // A nearer depth already stored stays.
    Depth()[4 * kW + 7] = 1.0f;
    Nearest(PassTriangle{{2, 12, 2}, {2, 2, 12}, {0.0f, 10.0f, 0.0f}});
    EXPECT_EQ(Depth()[4 * kW + 7], 1.0f);

    // A left-clipped span starts at column 0 with its depth advanced.
    FillDepth(6000.1f);
    Nearest(PassTriangle{{-4, 6, -4}, {2, 2, 12}, {0.0f, 10.0f, 0.0f}});
    EXPECT_EQ(Depth()[2 * kW + 0], 4.0f);
    EXPECT_EQ(Depth()[2 * kW + 3], 7.0f);
}

TEST_F(PrepassTest, RowZeroAndRightColumnRules) {
    // Both triangles reach past the right edge and over row 0; the first one also past the left.
    const PassTriangle fromLeft{{-10, 200, -10}, {-10, -10, 200}, {1.0f, 1.0f, 1.0f}};
    const PassTriangle fromInside{{5, 300, 5}, {-10, -10, 300}, {1.0f, 1.0f, 1.0f}};
    const struct { const PassTriangle* t; bool counts; bool lastColumn; } cases[] = {
        {&fromLeft, false, false},   // depth pass, clipped on the left: stops at W - 1
        {&fromLeft, true, true},     // fragment count, clipped on the left: reaches W
        {&fromInside, false, true},
        {&fromInside, true, true},
    };
    for (const auto& c : cases) {
        FillDepth(6000.1f);
        std::fill(counts.begin(), counts.end(), 0);
        if (c.counts) Count(*c.t);
        else Nearest(*c.t);
        auto written = [&](int x, int y) {
            return c.counts ? counts[y * kW + x] != 0 : Depth()[y * kW + x] != 6000.1f;
        };
        EXPECT_TRUE(written(kW - 2, 5));
        EXPECT_EQ(written(kW - 1, 5), c.lastColumn) << c.counts;
        for (int x = 0; x < kW; ++x) EXPECT_FALSE(written(x, 0)) << x;
        EXPECT_TRUE(written(10, kH - 1));
    }
    // Nothing reaches past the last row of the area.
    for (size_t i = kCells; i < depth.size(); ++i) ASSERT_EQ(depth[i], 6000.1f) << i;
}

TEST_F(PrepassTest, FragmentCountsSaturateAndOffScreenTrianglesAddNothing) {
    const PassTriangle small{{5, 7, 5}, {5, 5, 7}, {}};   // pixels (5,5), (6,5), (5,6)
    for (int i = 0; i < 300; ++i) Count(small);
    EXPECT_EQ(counts[5 * kW + 5], 255);
    EXPECT_EQ(CountSum(), 3u * 255);

    const PassTriangle left{{-1, -30, -2}, {3, 30, 20}, {2.0f, 2.0f, 2.0f}};
    const PassTriangle above{{3, 30, 20}, {-1, -30, -2}, {2.0f, 2.0f, 2.0f}};
    for (const PassTriangle* t : {&left, &above}) {
        Count(*t);
        FillDepth(6000.1f);
        Nearest(*t);
        Layers(*t);
        for (int i = 0; i < kCells * 4; ++i) ASSERT_EQ(Depth()[i], 6000.1f) << i;
    }
    EXPECT_EQ(CountSum(), 3u * 255);
}

// The walk takes the area's size from its arguments: the same triangle in a narrower and a
// shorter area stops at that area's right column and last row.
TEST_F(PrepassTest, AreaSizeComesFromTheArguments) {
    const PassTriangle t{{1, 100, 1}, {1, 1, 100}, {1.0f, 1.0f, 1.0f}};
    constexpr int w = 16, h = 8;
    std::vector<uint8_t> small(size_t(w) * h + 64, 0);
    CountFragments(t.x, t.y, small.data(), w, h);
    EXPECT_EQ(small[1 * w + 15], 1);
    EXPECT_EQ(small[7 * w + 1], 1);
    EXPECT_EQ(small[0 * w + 1], 0) << "row 0";
    for (size_t i = size_t(w) * h; i < small.size(); ++i) ASSERT_EQ(small[i], 0) << i;
}

// Each worker of modes 17 to 19 runs the depth pre-pass over its own quadrant; together the four
// must leave exactly what one pass over the whole area leaves: spans that cross the middle
// columns (depths stepped across the skipped columns), left-clipped spans that stop at W - 1,
// rows 0 and H - 1, equal depths in several slots.
TEST_F(PrepassTest, QuadrantPassesLeaveWhatTheWholeAreaPassLeaves) {
    uint32_t seed = 77;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    std::vector<PassTriangle> triangles;
    for (int t = 0; t < 120; ++t) {
        PassTriangle p;
        const int size = t % 4 == 0 ? 60 : 12, cx = next(-10, kW + 10), cy = next(-10, kH + 10);
        for (int j = 0; j < 3; ++j) {
            p.x[j] = int16_t(cx + next(-size, size));
            p.y[j] = int16_t(cy + next(-size, size));
            p.z[j] = float(next(0, 40)) * 0.37f;
        }
        triangles.push_back(p);
    }
    triangles.push_back({{-30, 25, 5}, {3, 9, 30}, {1.0f, 7.0f, 3.0f}});   // left-clipped over both halves
    for (bool layers : {false, true}) {
        SCOPED_TRACE(layers ? "layers" : "nearest");
        FillDepth(6000.1f);
        for (const PassTriangle& p : triangles) layers ? Layers(p) : Nearest(p);
        const std::vector<float> whole = depth;
        FillDepth(6000.1f);
        for (int k = 0; k < 4; ++k) {
            const int row = k / 2, column = k % 2;
            const WorkerBand quadrant{row * kH / 2, (row + 1) * kH / 2, column * kW / 2, (column + 1) * kW / 2, true};
            for (const PassTriangle& p : triangles) {
                if (layers) DepthPrepassLayers(p.x, p.y, p.z, depth.data(), kW, kH, quadrant);
                else DepthPrepassNearest(p.x, p.y, p.z, depth.data(), kW, kH, quadrant);
            }
        }
        int written = 0;
        for (int i = 0; i < kCells * (layers ? 4 : 1); ++i) {
            ASSERT_EQ(depth[i], whole[i]) << i;
            written += whole[i] != 6000.1f;
        }
        EXPECT_GT(written, kCells / 2);
    }
}

// The fragment count walks only x, but covers exactly the cells the depth walk covers: inside
// windows that end before column W - 1 (where only the two differ, for spans clipped on the
// left) one count is added to each cell that the nearest-depth pass writes. Triangles of every
// size, off the area on any side, over rows 0 and H - 1, with windows of rows and of quadrants.
TEST_F(PrepassTest, FragmentCountCoversTheCellsOfTheDepthWalk) {
    uint32_t seed = 5;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    const WorkerBand windows[] = {
        {0, kH, 0, kW - 1, false}, {0, kH / 2, 0, kW / 2, true}, {kH / 2, kH, kW / 2, kW - 1, true},
        {7, 9, 3, 30, true},       {0, 1, 0, kW - 1, false},    {kH - 1, kH, 0, kW - 1, false},
    };
    int covered = 0;
    for (int t = 0; t < 400; ++t) {
        PassTriangle p;
        const int size = t % 3 == 0 ? 80 : (t % 3 == 1 ? 12 : 3), cx = next(-20, kW + 20), cy = next(-20, kH + 20);
        for (int j = 0; j < 3; ++j) {
            p.x[j] = int16_t(cx + next(-size, size));
            p.y[j] = int16_t(cy + next(-size, size));
            p.z[j] = 0.0f;
        }
        const WorkerBand& window = windows[t % 6];
        std::fill(counts.begin(), counts.end(), 0);
        FillDepth(6000.1f);
        CountFragments(p.x, p.y, counts.data(), kW, kH, window);
        DepthPrepassNearest(p.x, p.y, p.z, depth.data(), kW, kH, window);
        for (int i = 0; i < kCells; ++i) {
            ASSERT_EQ(counts[i], depth[i] == 0.0f ? 1 : 0) << "triangle " << t << " cell " << i;
            covered += counts[i];
        }
    }
    EXPECT_GT(covered, 10 * kCells);
}

}  // namespace
