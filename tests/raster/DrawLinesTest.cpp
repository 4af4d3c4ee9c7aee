// Pixel tests of the run line, the Gouraud line, the textured line and the nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "raster/Raster.h"
#include "tests/raster/RasterFixture.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet DrawnPixels(RasterFixture& f, uint32_t background = 0) {
    PixelSet s;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.Pixel(x, y) != background) s.insert({x, y});
    return s;
}

PixelSet Row(int y, int x0, int xEnd) {
    PixelSet s;
    for (int x = x0; x < xEnd; ++x) s.insert({x, y});
    return s;
}

struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    PixelSet expected;
};

TEST(DrawLine2D, RunsCoverEveryRowAndStopShortOfTheLowerEnd) {
    const LineCase cases[] = {
        {"single point", 5, 5, 5, 5, {{5, 5}}},
        {"horizontal", 2, 7, 9, 7, Row(7, 2, 9)},
        {"horizontal right to left", 9, 7, 2, 7, Row(7, 2, 9)},
        {"vertical", 0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        // slope 3 * 65536 / 2: runs [0,1) then [1,3); the lower end (3, 1) stays blank.
        {"shallow", 0, 0, 3, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {"shallow given lower end first", 3, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}}},
        // Leftward: the upper end's own pixel is outside its run [1, 3).
        {"leftward", 3, 0, 0, 1, {{1, 0}, {2, 0}, {0, 1}}},
    };
    for (const LineCase& c : cases) {
        RasterFixture f(16, 12);
        DrawLine2D(f.screen.data(), f.width, c.x0, c.y0, c.x1, c.y1, 0x00123456);
        EXPECT_EQ(DrawnPixels(f), c.expected) << c.name;
        for (const auto& [x, y] : c.expected) EXPECT_EQ(f.Pixel(x, y), 0x00123456u) << c.name;
    }
}

TEST(DrawLine2D, UsesTheRowWidthOfTheImage) {
    // A 7-pixel-wide image inside a wider buffer: row 1 starts at element 7.
    std::vector<uint32_t> image(7 * 3, 0);
    DrawLine2D(image.data(), 7, 6, 1, 6, 2, 9);
    EXPECT_EQ(image[13], 9u);
    EXPECT_EQ(image[20], 9u);
    EXPECT_EQ(std::count(image.begin(), image.end(), 9u), 2);
}

// ---- Gouraud line ----

void FillFloatDepth(RasterFixture& f, float d) {
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) f.SetDepthFloat(x, y, d);
}

TEST(DrawGouraudLine, InterpolatesFromTheUpperEndAndLimitsTheLanes) {
    RasterFixture f(16, 12);
    FillFloatDepth(f, 6000.1f);
    const std::vector<uint32_t> depthBefore = f.depthCells;
    // Step = 100 * rcp(4) ~ 24.99 per pixel; lanes beyond 0..255 are limited.
    const float c0[4] = {0.0f, 300.0f, -20.0f, 1.0f}, c1[4] = {100.0f, 300.0f, -20.0f, 1.0f};
    DrawGouraudLine(2, 3, c0, 10.0f, 6, 3, c1, 10.0f, f.target);
    EXPECT_EQ(f.Pixel(2, 3), 0x0100FF00u);
    EXPECT_EQ(f.Pixel(3, 3), 0x0100FF19u);
    EXPECT_EQ(f.Pixel(4, 3), 0x0100FF32u);
    EXPECT_EQ(f.Pixel(5, 3), 0x0100FF4Bu);
    EXPECT_EQ(f.Pixel(6, 3), 0u);   // the run stops short of the end
    EXPECT_EQ(f.depthCells, depthBefore) << "depth is tested, never written";

    // Given lower end first: the walk still starts at the upper end with its colour.
    RasterFixture g(16, 12);
    FillFloatDepth(g, 6000.1f);
    const float top[4] = {10.0f, 20.0f, 30.0f, 0.0f}, bottom[4] = {30.0f, 20.0f, 10.0f, 0.0f};
    DrawGouraudLine(1, 4, bottom, 1.0f, 1, 0, top, 1.0f, g.target);
    EXPECT_EQ(g.Pixel(1, 0), 0x001E140Au);
    EXPECT_EQ(g.Pixel(1, 4), 0x000A141Eu);
    EXPECT_EQ(DrawnPixels(g).size(), 5u);
}

TEST(DrawGouraudLine, DepthTestUsesTheInterpolatedDepthAndLinesNeverHideEachOther) {
    RasterFixture f(16, 12);
    FillFloatDepth(f, 6000.1f);
    f.SetDepthFloat(4, 2, 5.0f);
    f.SetDepthFloat(5, 2, 1.0f);
    const float white[4] = {255.0f, 255.0f, 255.0f, 0.0f}, grey[4] = {80.0f, 80.0f, 80.0f, 0.0f};
    // Depths about 0, 2, 4, 6 along the line: nearer than 5 at (4, 2), behind 1 at (5, 2).
    DrawGouraudLine(2, 2, white, 0.0f, 6, 2, white, 8.0f, f.target);
    EXPECT_EQ(f.Pixel(4, 2), 0x00FFFFFFu);
    EXPECT_EQ(f.Pixel(5, 2), 0u);
    // A farther line crossing at (3, 2) still shows there: the first line left no depth.
    DrawGouraudLine(3, 0, grey, 50.0f, 3, 4, grey, 50.0f, f.target);
    EXPECT_EQ(f.Pixel(3, 2), 0x00505050u);
}

TEST(DrawGouraudLine, CoincidingEndsVisitOnePixelWithTheUpperEndsValues) {
    RasterFixture f(16, 12);
    FillFloatDepth(f, 6000.1f);
    const float c0[4] = {1.0f, 2.0f, 3.0f, 4.0f}, c1[4] = {200.0f, 200.0f, 200.0f, 200.0f};
    DrawGouraudLine(7, 5, c0, 3.0f, 7, 5, c1, 3.0f, f.target);
    EXPECT_EQ(f.Pixel(7, 5), 0x04030201u);
    EXPECT_EQ(DrawnPixels(f).size(), 1u);
}

// ---- textured line ----

TEST(DrawTexturedLine, CasesDrawTheirPixelsAndNeverEndOne) {
    const LineCase cases[] = {
        {"coinciding ends", 5, 5, 5, 5, {}},
        {"horizontal", 10, 10, 14, 10, Row(10, 10, 14)},
        {"horizontal right to left", 14, 10, 10, 10, Row(10, 10, 14)},
        {"vertical upwards", 3, 6, 3, 2, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
        {"diagonal rising", 2, 8, 5, 5, {{2, 8}, {3, 7}, {4, 6}}},
        // sx = 512 / 6 = 85: columns (512 + 85 k) >> 8.
        {"steep", 2, 2, 4, 8, {{2, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 6}, {3, 7}}},
        {"shallow", 1, 1, 7, 3, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {"end at x = W", 30, 4, 40, 4, {}},
        {"end at y = H", 5, 0, 5, 20, {}},
        {"negative end", -1, 4, 6, 4, {}},
    };
    for (const LineCase& c : cases) {
        RasterFixture f(40, 20);
        std::fill(f.image.begin(), f.image.end(), 0x00ABCDEFu);
        DrawTexturedLine(c.x0, c.y0, 0, 0, 0, c.x1, c.y1, 0, 0, 0, f.target);
        EXPECT_EQ(DrawnPixels(f), c.expected) << c.name;
    }
}

TEST(DrawTexturedLine, StepsDepthAndTexelsIn24_8AndWrapsTheTexelNumber) {
    RasterFixture f(40, 20);
    FillPattern(f.image);
    DrawTexturedLine(10, 10, 100, 0, 3, 14, 10, 104, 8, 3, f.target);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.Pixel(10 + k, 10), PatternTexel(2 * k, 3)) << k;
        EXPECT_EQ(f.Depth(10 + k, 10), (100 + k) * 256) << k;
    }
    // u = -1 at v = 0 is texel number -1, which wraps to the last texel of the image.
    DrawTexturedLine(10, 12, 0, -1, 0, 12, 12, 0, -1, 0, f.target);
    EXPECT_EQ(f.Pixel(10, 12), PatternTexel(511, 511));
}

TEST(DrawTexturedLine, CrossingLinesKeepTheNearerWhicheverComesFirst) {
    for (bool nearFirst : {true, false}) {
        RasterFixture f(40, 20);
        std::fill(f.image.begin(), f.image.begin() + 512, 0x00000011u);   // row v = 0
        std::fill(f.image.begin() + 512, f.image.begin() + 1024, 0x00000022u);   // row v = 1
        auto nearLine = [&] { DrawTexturedLine(5, 8, 10, 0, 0, 15, 8, 10, 0, 0, f.target); };
        auto farLine = [&] { DrawTexturedLine(9, 4, 90, 0, 1, 9, 14, 90, 0, 1, f.target); };
        if (nearFirst) nearLine(), farLine();
        else farLine(), nearLine();
        EXPECT_EQ(f.Pixel(9, 8), 0x11u) << nearFirst;
        EXPECT_EQ(f.Depth(9, 8), 10 * 256) << nearFirst;
        EXPECT_EQ(f.Pixel(9, 5), 0x22u) << nearFirst;
    }
}

// ---- nodes ----

TEST(DrawNodes, RoundsHalvesToEvenAndIgnoresPointsOutside) {
    RasterFixture f(40, 20);
    const float points[] = {
        -0.5f, 3.0f, 0.0f,    // rounds to 0: inside
        -0.6f, 4.0f, 0.0f,    // -1: outside
        39.5f, 5.0f, 0.0f,    // 40 = W: outside
        38.5f, 6.0f, 0.0f,    // 38
        10.0f, 19.5f, 0.0f,   // 20 = H: outside
        12.2f, 7.4f, 0.0f,    // (12, 7) twice: one pixel
        11.8f, 6.6f, 0.0f,
        1e12f, 1.0f, 0.0f,    // far beyond the integer range
    };
    DrawNodes(points, 8, f.target);
    EXPECT_EQ(DrawnPixels(f), (PixelSet{{0, 3}, {38, 6}, {12, 7}}));
    EXPECT_EQ(f.Pixel(12, 7), 0x00FFFFFFu);
}


// ---- row tables ----

// The line modes split by rows: every routine drawn worker after worker, each walking all lines in
// order in the rows its table marks, leaves exactly the pixels and depths of one pass over the
// whole area. The lines cross the cuts, run along a cut row and the row above it, start and end on
// a cut, overlap (so the order of writes at a pixel counts) and step colours and depths that do
// not sum exactly.
struct SplitLine {
    int x0, y0, x1, y1;
    float z0, z1;
};
const SplitLine kSplitLines[] = {
    {1, 1, 22, 14, 3.0f, 40.0f},    // diagonal through every cut
    {2, 7, 21, 7, 5.0f, 9.0f},      // along cut row 7
    {3, 6, 20, 6, 30.0f, 1.0f},     // along the row above it
    {23, 0, 0, 15, 12.5f, 2.25f},   // the other diagonal, crossing the first
    {5, 3, 6, 13, 7.0f, 50.0f},     // steep
    {0, 5, 23, 9, 1.0f, 33.0f},     // shallow, runs of several pixels per row
    {11, 7, 11, 7, 4.0f, 4.0f},     // one pixel on a cut row
    {9, 2, 14, 7, 8.0f, 0.5f},      // ends on a cut row
    {14, 7, 18, 12, 0.5f, 20.0f},   // starts on it
};

enum class LineRoutine { Line2D, Gouraud, Textured };

void DrawSplitLine(LineRoutine routine, const SplitLine& l, int index, RasterFixture& f, const uint8_t* rows) {
    const uint32_t colour = 0x00102030u * uint32_t(index + 1);
    const float c0[4] = {255.0f, 3.3f, 100.7f, 1.0f}, c1[4] = {0.0f, 254.9f, 17.1f * float(index), 1.0f};
    const int z0 = int(l.z0 * 10), z1 = int(l.z1 * 10);
    switch (routine) {
    case LineRoutine::Line2D: DrawLine2DInRows(f.screen.data(), f.width, l.x0, l.y0, l.x1, l.y1, colour, rows); break;
    case LineRoutine::Gouraud: DrawGouraudLineInRows(l.x0, l.y0, c0, l.z0, l.x1, l.y1, c1, l.z1, f.target, rows); break;
    case LineRoutine::Textured:
        DrawTexturedLineInRows(l.x0, l.y0, z0, 3 * index, 500, l.x1, l.y1, z1, 40, -7 * index, f.target, rows);
        break;
    }
}

// Row tables of workers that own rows by `owner(y)`, one table per worker.
template <class Owner>
std::vector<std::vector<uint8_t>> RowTables(int workers, int height, Owner owner) {
    std::vector<std::vector<uint8_t>> tables(workers, std::vector<uint8_t>(height, 0));
    for (int y = 0; y < height; ++y) tables[owner(y)][y] = 1;
    return tables;
}

TEST(LineRowTables, WorkersOwningRowsAddUpToOnePassOverAllRows) {
    constexpr int kWidth = 24, kHeight = 16;
    const std::vector<std::vector<std::vector<uint8_t>>> splits = {
        RowTables(2, kHeight, [](int y) { return y < 7 ? 0 : 1; }),                               // cut at 7
        RowTables(5, kHeight, [](int y) { return y < 3 ? 0 : y < 8 ? 1 : y < 9 ? 2 : y < 13 ? 3 : 4; }),
        RowTables(3, kHeight, [](int y) { return (y >> 1) % 3; }),                                // stripes of 2
        RowTables(kHeight, kHeight, [](int y) { return y; }),                                     // one row each
    };
    for (LineRoutine routine : {LineRoutine::Line2D, LineRoutine::Gouraud, LineRoutine::Textured}) {
        auto prepare = [&](RasterFixture& f) {
            FillPattern(f.image);
            if (routine == LineRoutine::Gouraud)
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) f.SetDepthFloat(x, y, float((x * 7 + y * 3) % 29) + 0.5f);
        };
        RasterFixture whole(kWidth, kHeight);
        prepare(whole);
        for (int i = 0; i < int(std::size(kSplitLines)); ++i) DrawSplitLine(routine, kSplitLines[i], i, whole, nullptr);
        ASSERT_GT(DrawnPixels(whole).size(), 50u) << int(routine);

        for (const auto& tables : splits) {
            RasterFixture split(kWidth, kHeight);
            prepare(split);
            for (const auto& rows : tables)
                for (int i = 0; i < int(std::size(kSplitLines)); ++i)
                    DrawSplitLine(routine, kSplitLines[i], i, split, rows.data());
            EXPECT_EQ(split.screen, whole.screen) << int(routine) << ", " << tables.size() << " workers";
            EXPECT_EQ(split.depthCells, whole.depthCells) << int(routine) << ", " << tables.size() << " workers";
        }
        // A worker draws only its own rows.
        RasterFixture part(kWidth, kHeight);
        prepare(part);
        const std::vector<uint8_t>& rows = splits[2][1];   // rows 2, 3, 8, 9, 14, 15
        for (int i = 0; i < int(std::size(kSplitLines)); ++i) DrawSplitLine(routine, kSplitLines[i], i, part, rows.data());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ASSERT_EQ(part.Pixel(x, y), rows[y] ? whole.Pixel(x, y) : 0u) << x << "," << y;
    }
}

}  // namespace
