// Tests of the bump filler (mode 4): transposed environment lookup, bump slopes, ring reads, steps.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "tests/raster/BumpFamilyFixture.h"
#include "base/VectorMath.h"
#include "raster/BumpEdge.h"

namespace {

struct BumpFixture : RasterFixture {
    BumpFixture(int w = 40, int h = 20) : RasterFixture(w, h) { FillPattern(environment); }
    // Every attribute constant over a triangle that covers both bands.
    void DrawConstant(int u, int v, int ex, int ey, int z = 10) { DrawConstantTriangle(*this, FillBumpTriangle, u, v, ex, ey, z); }
};

TEST(FillBump, FlatMapShowsTheEnvironmentTransposed) {
    struct Case { int ex, ey; };
    const Case cases[] = {{100, 300}, {0, 510}, {510, 0}, {255, 255}, {511, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ex << ", " << c.ey);
        BumpFixture f;
        std::fill(f.bump.begin(), f.bump.end(), uint8_t(255));
        f.DrawConstant(77, 133, c.ex, c.ey);
        // The normal's x selects the row, its y the column.
        for (auto [x, y] : {std::pair{0, 0}, {12, 9}, {3, 10}, {30, 19}}) EXPECT_EQ(f.Pixel(x, y), PatternTexel(c.ey, c.ex));
        EXPECT_EQ(f.DrawnCount(), f.width * f.height);
    }
}

TEST(FillBump, SlopesMoveTheLookupAndOffTheMapIsBlack) {
    // u, v = (100, 50): the four neighbours of texel i = 50 * 512 + 100 set the gradient.
    struct Case { int left, right, up, down, ex, ey, row, column; };  // row < 0: black
    const Case cases[] = {
        {255, 0, 0, 0, 100, 200, 100, 455},  {255, 0, 0, 0, 100, 300, -1, 0},
        {0, 255, 0, 0, 100, 200, -1, 0},     {0, 255, 0, 0, 100, 300, 100, 45},
        {0, 0, 255, 0, 200, 10, 455, 10},    {0, 0, 255, 0, 300, 10, -1, 0},
        {0, 0, 0, 255, 254, 10, -1, 0},      {0, 0, 0, 255, 255, 10, 0, 10},
        {0, 10, 0, 0, 300, 0, -1, 0},        {0, 0, 3, 0, 509, 0, -1, 0},         {0, 0, 3, 0, 508, 0, 511, 0},
    };
    const int i = 50 * kImageSize + 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right << " " << c.up << " " << c.down << " @ " << c.ex
                                        << ", " << c.ey);
        BumpFixture f;
        std::fill(f.screen.begin(), f.screen.end(), 0xDEADBEEFu);
        f.bump[i - 1] = uint8_t(c.left), f.bump[i + 1] = uint8_t(c.right);
        f.bump[i - kImageSize] = uint8_t(c.up), f.bump[i + kImageSize] = uint8_t(c.down);
        f.bump[i] = 200;  // the centre cell is not read
        f.DrawConstant(100, 50, c.ex, c.ey);
        EXPECT_EQ(f.Pixel(5, 5), c.row < 0 ? 0u : PatternTexel(c.column, c.row));
        EXPECT_EQ(f.Depth(5, 5), 10 * 256);
    }
}

TEST(FillBump, CoordinatesBeyondTheMapReadThroughTheRing) {
    // (512, 511) is index 262144, cell 0 of the ring: neighbours 262143, 1, 261632 and 512.
    {
        BumpFixture f;
        f.bump[262143] = 255, f.bump[1] = 0, f.bump[261632] = 0, f.bump[512] = 100;
        f.DrawConstant(512, 511, 300, 100);
        EXPECT_EQ(f.Pixel(7, 12), PatternTexel(100 + 255, 300 - 100));
    }
    // Extreme coordinates: every read stays inside the 512 x 512 images.
    for (auto [u, v] : {std::pair{-32768, -32768}, {32767, 32767}, {-1, 0}, {512, 512}, {0, -1}}) {
        SCOPED_TRACE(testing::Message() << u << ", " << v);
        BumpFixture f;
        for (size_t k = 0; k < f.bump.size(); ++k) f.bump[k] = uint8_t(k * 7);
        f.DrawConstant(u, v, 255, 255);
        EXPECT_EQ(f.Depth(3, 3), 10 * 256);
    }
}

TEST(FillBump, NeighboursOnEitherSideOfTheRingsFirstAndLastRows) {
    // Cells of rows 0, 1, 510 and 511 at both ends of the row: the four neighbours are read with
    // and without wrapping around the ring, and each must be the cell the plain index names.
    for (int v : {0, 1, 510, 511}) {
        for (int u : {0, 1, 510, 511}) {
            SCOPED_TRACE(testing::Message() << u << ", " << v);
            BumpFixture f;
            for (size_t k = 0; k < f.bump.size(); ++k) f.bump[k] = uint8_t((k * 2654435761u) >> 25);  // 0 .. 127
            f.DrawConstant(u, v, 250, 260);
            const uint32_t i = uint32_t(v * kImageSize + u);
            auto at = [&](uint32_t k) { return int(f.bump[k & kImageCellMask]); };
            const int gx = at(i - 1) - at(i + 1), gy = at(i - kImageSize) - at(i + kImageSize);
            EXPECT_EQ(f.Pixel(5, 5), PatternTexel(gx + 260, gy + 250));
        }
    }
}

TEST(FillBump, EdgeStepsUseTheFastReciprocalAndTheFactor255AndSpanStepsTruncateDepth) {
    // ex runs down the left edge from A (5, 0) to C (5, dy); with a flat map the pixel there shows
    // map row EX >> 8.
    // 200 over 200 rows steps 255 per row, so row 199 reads row 198, not 199.
    struct Case { int ex0, d, dy, rows[2]; };
    const Case cases[] = {{0, 200, 200, {100, 199}}, {-19700, 30000, 3, {1, 2}}, {500, -400, 9, {4, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ex0 << " + " << c.d << " over " << c.dy);
        BumpFixture f(40, 200);
        std::fill(f.bump.begin(), f.bump.end(), uint8_t(9));
        ScreenVertex a = EnvTexVertex(5, 0, 0, 0, 0, c.ex0, 0), b = EnvTexVertex(200, 1, 0, 0, 0, 0, 0),
                     cv = EnvTexVertex(5, c.dy, 0, 0, 0, c.ex0 + c.d, 0);
        f.DrawBothBands(FillBumpTriangle, a, b, cv);
        const int32_t slope = int32_t(lrintf(float(c.d) * 255.0f * FastRcp(float(c.dy))));
        for (int row : c.rows) {
            const int mapRow = (c.ex0 * 256 + row * slope) >> 8;  // off the map: black
            EXPECT_EQ(f.Pixel(5, row), mapRow >= 0 && mapRow < kImageSize ? PatternTexel(0, mapRow) : 0u) << row;
        }
    }
    EXPECT_EQ(lrintf(200 * 255.0f * FastRcp(200.0f)), 255);

    // Along a span, depth 0 -> 2 over three pixels steps by 512 / 3 truncated: 0, 170, 340.
    BumpFixture g;
    ScreenVertex l = EnvTexVertex(4, 6, 0, 0, 0, 0, 0), r = EnvTexVertex(7, 6, 2, 0, 0, 0, 0),
                 below = EnvTexVertex(4, 7, 0, 0, 0, 0, 0);
    g.DrawBothBands(FillBumpTriangle, l, r, below);
    EXPECT_EQ(g.Depth(4, 6), 0);
    EXPECT_EQ(g.Depth(5, 6), 170);
    EXPECT_EQ(g.Depth(6, 6), 340);
    EXPECT_EQ(g.DrawnRun(6).end, 7);
}

TEST(FillBump, LeftClipAdvancesByTheClippedPixelsAndEqualDepthFails) {
    // ex from 0 at x = -5 to 150 at x = 10: step round(150 * 256 / 15) = 2560, so x = 0 shows row 50.
    BumpFixture f;
    std::fill(f.bump.begin(), f.bump.end(), uint8_t(1));
    ScreenVertex l = EnvTexVertex(-5, 4, 20, 0, 0, 0, 7), r = EnvTexVertex(10, 4, 20, 0, 0, 150, 7),
                 below = EnvTexVertex(-5, 5, 20, 0, 0, 0, 7);
    f.DrawBothBands(FillBumpTriangle, l, r, below);
    EXPECT_EQ(f.Pixel(0, 4), PatternTexel(7, 50));
    EXPECT_EQ(f.Pixel(9, 4), PatternTexel(7, 140));
    EXPECT_EQ(f.DrawnCount(), 10);  // x = 0 .. 9 of row 4 only

    const std::vector<uint32_t> first = f.screen;
    FillPattern(f.texture);
    std::fill(f.environment.begin(), f.environment.end(), 0x00FFFFFFu);
    f.DrawBothBands(FillBumpTriangle, l, r, below);
    EXPECT_EQ(f.screen, first);
}

TEST(FillBump, IntegerModesWalkEdgesInDirectTruncatingSteps) {
    // Modes 4, 7 and 8 share this set-up: A (38, 0), B (39, 75), C (8, 150); x in 24.8 with steps
    // (dx * 256) / dy truncated towards zero: AC steps by -51 (a shifted reciprocal gives -52 and
    // ends a pixel further left), BC by -105.
    for (TriangleFiller filler : {FillBumpTriangle, FillDoubleTexturedTriangle, FillBumpTexturedTriangle}) {
        BumpFixture f(40, 150);
        std::fill(f.texture.begin(), f.texture.end(), 0xFFFFFFFFu);
        ScreenVertex a = EnvTexVertex(38, 0, 0, 7, 7, 100, 100), b = EnvTexVertex(39, 75, 0, 7, 7, 100, 100),
                     c = EnvTexVertex(8, 150, 0, 7, 7, 100, 100);
        f.DrawBothBands(filler, b, c, a);
        int xLong = 38 * 256, xShort = 38 * 256;
        for (int y = 0; y < 150; ++y) {
            SCOPED_TRACE(y);
            if (y == 75) xShort = 39 * 256;
            RasterFixture::Run run = f.DrawnRun(y);
            if (xLong >> 8 == xShort >> 8) {
                EXPECT_EQ(run.end, 0);
            } else {
                EXPECT_EQ(run.first, xLong >> 8);
                EXPECT_EQ(run.end, std::min(xShort >> 8, f.width));
            }
            xLong += -30 * 256 / 150;
            xShort += y < 75 ? 256 / 75 : -31 * 256 / 75;
        }
    }
}

// Plain statement of the integer-depth walks of modes 4, 7 and 8: edges and spans in 24.8 with
// their mode's steps, every value advanced one row or pixel at a time, then the mode's pixel.
struct IntegerWalk {
    int mode;
    RasterFixture& f;

    int32_t EdgeSlope(int d, int dy) const {
        if (mode == 8) return int32_t(lrintf(float(d) / (float(dy) / 255.0f)));
        return int32_t(lrintf(float(d) * 255.0f * FastRcp(float(dy))));
    }
    uint32_t Pixel(int32_t u, int32_t v, int32_t ex, int32_t ey) const {
        const uint32_t ring = kImageCells - 1;
        const uint32_t i = uint32_t(v >> 8) * kImageSize + uint32_t(u >> 8);
        if (mode == 7) {
            const uint32_t e = f.environment[(uint32_t(ey >> 8) * kImageSize + uint32_t(ex >> 8)) & ring];
            const uint32_t t = f.texture[i & ring];
            uint32_t p = 0xFF000000u;
            for (int s = 0; s < 24; s += 8) p |= ((((e >> s) & 255) * ((t >> s) & 255)) >> 8) << s;
            return p;
        }
        const int column = int(f.bump[(i - 1) & ring]) - int(f.bump[(i + 1) & ring]) + (ey >> 8);
        const int row = int(f.bump[(i - kImageSize) & ring]) - int(f.bump[(i + kImageSize) & ring]) + (ex >> 8);
        if (column < 0 || column >= kImageSize || row < 0 || row >= kImageSize) return 0;
        const uint32_t e = f.environment[row * kImageSize + column];
        if (mode == 4) return e;
        const uint32_t t = f.texture[i & ring];
        uint32_t p = 0;
        for (int s = 0; s < 32; s += 8) p |= ((((e >> s) & 255) * ((t >> s) & 255)) >> 8) << s;
        return p;
    }

    struct End { int32_t x, z, a[4]; };
    struct Edge {
        End value, step;
        Edge(const IntegerWalk& w, const ScreenVertex& from, const ScreenVertex& to) {
            const int rows = to.y - from.y;
            const int32_t start[4] = {from.u, from.v, from.ex, from.ey}, end[4] = {to.u, to.v, to.ex, to.ey};
            value = {from.x * 256, from.z * 256, {}};
            step = {rows > 0 ? (to.x - from.x) * 256 / rows : 0, rows > 0 ? (to.z - from.z) * 256 / rows : 0, {}};
            for (int k = 0; k < 4; ++k) {
                value.a[k] = start[k] * 256;
                step.a[k] = rows > 0 ? w.EdgeSlope(end[k] - start[k], rows) : 0;
            }
        }
        void Advance() {
            value.x += step.x, value.z += step.z;
            for (int k = 0; k < 4; ++k) value.a[k] += step.a[k];
        }
    };

    void Span(int y, End l, End r) {
        l.x >>= 8, r.x >>= 8;
        if (l.x == r.x) return;
        if (r.x < l.x) std::swap(l, r);
        if (l.x >= f.width || r.x <= 0) return;
        const int n = r.x - l.x;
        int32_t step[4];
        for (int k = 0; k < 4; ++k) step[k] = int32_t(lrintf(float(r.a[k] - l.a[k]) / float(n)));
        const int32_t zStep = mode == 8 ? int32_t(lrintf(float(r.z - l.z) / float(n))) : (r.z - l.z) / n;
        for (int x = l.x; x < std::min(r.x, f.width); ++x) {
            if (x >= 0 && l.z < f.Depth(x, y)) {
                f.SetDepth(x, y, l.z);
                f.Pixel(x, y) = Pixel(l.a[0], l.a[1], l.a[2], l.a[3]);
            }
            l.z += zStep;
            for (int k = 0; k < 4; ++k) l.a[k] += step[k];
        }
    }

    void Triangle(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
        for (;;) {
            if (a.y > b.y) std::swap(a, b);
            if (b.y > c.y) { std::swap(b, c); continue; }
            break;
        }
        Edge longEdge(*this, a, c), shortEdge(*this, a, b);
        for (int y = a.y; y < c.y; ++y) {
            if (y == b.y) shortEdge = Edge(*this, b, c);
            if (y >= 0 && y < f.height) Span(y, longEdge.value, shortEdge.value);
            longEdge.Advance();
            shortEdge.Advance();
        }
    }
};

TEST(FillBump, IntegerModesMatchThePlainWalk) {
    // Triangles with every attribute varying, drawn by both row-band workers: rows above the
    // lower band are skipped in one jump, spans clipped at the left advance by the clipped
    // pixels, and stored depths let some pixels fail in between.
    struct Mode { int mode; TriangleFiller filler; };
    for (Mode m : {Mode{4, FillBumpTriangle}, Mode{7, FillDoubleTexturedTriangle}, Mode{8, FillBumpTexturedTriangle}}) {
        SCOPED_TRACE(m.mode);
        RasterFixture f(120, 90), reference(120, 90);
        for (RasterFixture* p : {&f, &reference}) {
            FillPattern(p->environment);
            for (size_t i = 0; i < p->bump.size(); ++i) p->bump[i] = uint8_t((i * 2654435761u) >> 26);
            for (size_t i = 0; i < p->texture.size(); ++i) p->texture[i] = uint32_t(i * 40503u) | 0x80808080u;
            for (int y = 0; y < p->height; ++y)
                for (int x = 0; x < p->width; ++x)
                    if ((x * 5 + y) % 7 == 0) p->SetDepth(x, y, 3000);
        }
        IntegerWalk walk{m.mode, reference};
        uint32_t seed = 99;
        auto next = [&](int lo, int hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
        };
        for (int t = 0; t < 40; ++t) {
            SCOPED_TRACE(t);
            const int size = t % 2 ? 70 : 12, cx = next(-30, 130), cy = next(0, 90);
            ScreenVertex v[3];
            for (ScreenVertex& s : v)
                s = EnvTexVertex(cx + next(-size, size), cy + next(-size, size), next(0, 30), next(-50, 600),
                               next(-50, 600), next(0, 510), next(0, 510));
            f.DrawBothBands(m.filler, v[0], v[1], v[2]);
            walk.Triangle(v[0], v[1], v[2]);
            ASSERT_EQ(f.screen, reference.screen);
            ASSERT_EQ(f.depthCells, reference.depthCells);
        }
        EXPECT_GT(f.DrawnCount(), f.width * f.height / 3);
    }
}

// The band walk jumps edges with Skip(k) and clipped spans with AdvanceBumpLanes: both must give
// the bits of k single steps, lane by lane, also when the 24.8 lanes wrap past 32 bits.
template <LaneSlope slope>
void ExpectSkipMatchesAdvance(const ScreenVertex& from, const ScreenVertex& to, int rows) {
    BumpEdge<slope> jumped(&from, &to), stepped(&from, &to);
    jumped.Skip(rows);
    for (int k = 0; k < rows; ++k) stepped.Advance();
    EXPECT_EQ(jumped.x, stepped.x);
    EXPECT_EQ(jumped.z, stepped.z);
    alignas(16) int32_t a[4], b[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), jumped.a);
    _mm_store_si128(reinterpret_cast<__m128i*>(b), stepped.a);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(a[j], b[j]) << "lane " << j;
}

TEST(FillBump, SkippingRowsAndClippedPixelsEqualsSingleSteps) {
    struct Case { int u0, v0, ex0, ey0, u1, v1, ex1, ey1, dy, rows; };
    const Case cases[] = {
        {0, 0, 0, 0, 511, -300, 7, -1, 3, 2},                    // mixed signs per lane
        {-32768, 32767, -32768, 32767, 32767, -32768, 32767, -32768, 60, 59},  // steps near 2^23
        {5, 6, 7, 8, 5, 6, 7, 8, 9, 0},                          // no rows to skip
        {100, -100, 30000, -30000, -200, 200, -30000, 30000, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dy " << c.dy << " rows " << c.rows);
        ScreenVertex from = EnvTexVertex(-300, 0, 100, c.u0, c.v0, c.ex0, c.ey0);
        ScreenVertex to = EnvTexVertex(900, c.dy, -200, c.u1, c.v1, c.ex1, c.ey1);
        ExpectSkipMatchesAdvance<LaneSlope::FastReciprocal>(from, to, c.rows);
        ExpectSkipMatchesAdvance<LaneSlope::Division>(from, to, c.rows);

        // Lanes near the 32-bit limits and thousands of steps: the sums wrap.
        const int pixels = c.rows * 1000 + 3;
        const __m128i start = _mm_setr_epi32(c.u0 * 256, c.v0 * 256, INT32_MAX - 40000 + c.ex0, INT32_MIN + 40000 + c.ey0);
        const __m128i step = _mm_setr_epi32(c.u1 * 977, -c.v1 * 1013, c.ex1 * 65536, -c.ey1 * 65535);
        __m128i single = start;
        for (int k = 0; k < pixels; ++k) single = _mm_add_epi32(single, step);
        const __m128i jumped = AdvanceBumpLanes(start, step, pixels);
        EXPECT_EQ(_mm_movemask_epi8(_mm_cmpeq_epi32(jumped, single)), 0xFFFF);
    }
}

}  // namespace
