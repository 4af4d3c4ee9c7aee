// Tests of the shared scan-conversion rules: the sort, rejection, row walk, span clips, and the
// conventions every filler follows (edges, borders, bands, depth test).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "raster/ScanConvert.h"
#include "tests/raster/RasterFixture.h"

namespace {

// ---- sort ----

TEST(ScanConvertSort, SortsEveryTripleAndKeepsTiesInIncomingOrder) {
    for (int y0 = 0; y0 < 3; ++y0)
        for (int y1 = 0; y1 < 3; ++y1)
            for (int y2 = 0; y2 < 3; ++y2) {
                ScreenVertex v[3] = {MakeVertex(0, y0), MakeVertex(1, y1), MakeVertex(2, y2)};
                const ScreenVertex *a = &v[0], *b = &v[1], *c = &v[2];
                SortVerticesByY(a, b, c);
                const int16_t ys[3] = {int16_t(y0), int16_t(y1), int16_t(y2)};
                int order[3];
                SortOrderByY(ys, order);
                const ScreenVertex* sorted[3] = {a, b, c};
                for (int j = 0; j < 3; ++j) EXPECT_EQ(sorted[j], &v[order[j]]);
                for (int j = 0; j < 2; ++j) {
                    ASSERT_LE(sorted[j]->y, sorted[j + 1]->y) << y0 << y1 << y2;
                    if (sorted[j]->y == sorted[j + 1]->y) {
                        EXPECT_LT(sorted[j]->x, sorted[j + 1]->x) << y0 << y1 << y2;
                    }
                }
            }
}

// ---- rejection ----

TEST(ScanConvertRejection, RowsAndQuadrantColumns) {
    const WorkerBand rows{10, 20, 0, 40, false};
    const WorkerBand quadrant{0, 10, 20, 40, true};
    struct Case { WorkerBand band; int x[3], y[3]; bool misses; };
    const Case cases[] = {
        {rows, {0, 5, 9}, {2, 5, 10}, true},      // rows 2..9 all above the band
        {rows, {0, 5, 9}, {2, 5, 11}, false},     // row 10 belongs to it
        {rows, {0, 5, 9}, {20, 25, 30}, true},    // starts at the band's exclusive end
        {rows, {0, 5, 9}, {19, 25, 30}, false},
        {rows, {-90, -80, -70}, {12, 13, 14}, false},  // row bands never reject by columns
        {quadrant, {0, 10, 19}, {1, 2, 3}, true},      // all left of the quadrant
        {quadrant, {0, 10, 20}, {1, 2, 3}, false},
        {quadrant, {40, 50, 60}, {1, 2, 3}, true},     // all at or right of its right edge
        {quadrant, {39, 50, 60}, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        ScreenVertex v[3];
        for (int j = 0; j < 3; ++j) v[j] = MakeVertex(c.x[j], c.y[j]);
        EXPECT_EQ(TriangleMissesBand(&v[0], &v[1], &v[2], c.band), c.misses) << c.x[0] << "," << c.y[0];
    }
}

TEST(ScanConvertRejection, WithoutBandOnlyAllNegativeXOrAllNegativeY) {
    struct Case { int x[3], y[3]; bool off; };
    const Case cases[] = {
        {{-1, -5, -9}, {3, 4, 5}, true},
        {{-1, 0, -9}, {3, 4, 5}, false},
        {{3, 4, 5}, {-1, -2, -3}, true},
        {{3, 4, 5}, {-1, 0, -3}, false},
        {{90, 95, 99}, {90, 95, 99}, false},   // beyond the right and bottom: left to the clips
    };
    for (const Case& c : cases) {
        ScreenVertex v[3];
        for (int j = 0; j < 3; ++j) v[j] = MakeVertex(c.x[j], c.y[j]);
        EXPECT_EQ(TriangleOffScreen(&v[0], &v[1], &v[2]), c.off) << c.x[0] << "," << c.y[0];
    }
}

// ---- row walk ----

// An edge that only counts the rows it has moved, to check the walk's skips and part switch.
struct CountingEdge {
    const ScreenVertex* from;
    int rows = 0;
    CountingEdge(const ScreenVertex* f, const ScreenVertex*) : from(f) {}
    void Advance() { ++rows; }
    void Skip(int k) {
        EXPECT_GE(k, 0);
        rows += k;
    }
};

TEST(ScanConvertWalk, VisitsBandRowsWithEdgesAtTheirRows) {
    struct Case { int yA, yB, yC, lo, hi; };
    const Case cases[] = {
        {0, 5, 10, 0, 20}, {0, 5, 10, 3, 8}, {0, 5, 10, 6, 20}, {-50, -10, 60, 0, 10}, {-50, 30, 60, 0, 10},
        {2, 2, 9, 0, 20},  {2, 9, 9, 0, 20}, {4, 4, 4, 0, 20},  {0, 5, 10, 10, 20},    {0, 5, 10, 12, 20},
    };
    for (const Case& c : cases) {
        ScreenVertex a = MakeVertex(0, c.yA), b = MakeVertex(0, c.yB), cc = MakeVertex(0, c.yC);
        std::vector<int> visited;
        WalkTriangleRows<CountingEdge>(&a, &b, &cc, c.lo, c.hi,
                                       [&](int y, const CountingEdge& longEdge, const CountingEdge& shortEdge) {
                                           visited.push_back(y);
                                           EXPECT_EQ(longEdge.from, &a);
                                           EXPECT_EQ(longEdge.from->y + longEdge.rows, y);
                                           EXPECT_EQ(shortEdge.from, y < c.yB ? &a : &b);
                                           EXPECT_EQ(shortEdge.from->y + shortEdge.rows, y);
                                       });
        std::vector<int> expected;
        for (int y = std::max(c.yA, c.lo); y < std::min(c.yC, c.hi); ++y) expected.push_back(y);
        EXPECT_EQ(visited, expected) << c.yA << " " << c.yB << " " << c.yC << " band " << c.lo << ".." << c.hi;
    }
}

// ---- span ends ----

TEST(ScanConvertSpan, OrdersRejectsAndClips) {
    struct Case { int x0, x1, left, right; bool drawn; int xL, xR, skip; bool secondIsLeft; };
    const Case cases[] = {
        {3, 3, 0, 40, false, 0, 0, 0, false},
        {10, 2, 0, 40, true, 2, 10, 0, true},
        {-5, 7, 0, 40, true, 0, 7, 5, false},
        {35, 50, 0, 40, true, 35, 40, 0, false},
        {40, 50, 0, 40, false, 0, 0, 0, false},   // left end at W
        {-5, 0, 0, 40, false, 0, 0, 0, false},    // right end at 0
        {15, 25, 20, 40, true, 20, 25, 5, false}, // quadrant's left edge
        {10, 20, 20, 40, false, 0, 0, 0, false},
        {25, 15, 0, 20, true, 15, 20, 0, true},   // quadrant's right edge
    };
    for (const Case& c : cases) {
        SpanEnds s;
        const bool drawn = OrderSpan(c.x0, c.x1, c.left, c.right, &s);
        ASSERT_EQ(drawn, c.drawn) << c.x0 << " " << c.x1;
        if (!drawn) continue;
        EXPECT_EQ(s.secondIsLeft, c.secondIsLeft);
        EXPECT_EQ(ClipSpan(&s, c.left, c.right), c.skip);
        EXPECT_EQ(s.xL, c.xL);
        EXPECT_EQ(s.xR, c.xR);
    }
}

TEST(ScanConvertSpan, FourLaneRampWrapsLikeRepeatedAdds) {
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), RampLanes(INT32_MAX - 1, 1));
    EXPECT_EQ(lanes[1], INT32_MAX);
    EXPECT_EQ(lanes[2], INT32_MIN);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), NearerMask(_mm_setr_epi32(5, 5, 5, -5), _mm_setr_epi32(6, 5, 4, 5)));
    EXPECT_EQ(lanes[0], -1);
    EXPECT_EQ(lanes[1], 0);   // equal fails
    EXPECT_EQ(lanes[2], 0);
    EXPECT_EQ(lanes[3], -1);  // signed
}

// ---- lane divisions ----

// The reciprocal divisions must equal the truncating integer division everywhere, above all at
// exact multiples (where a product just below the integer would truncate one too low) and at the
// ends of the 32-bit range.
TEST(ScanConvertDivide, LanesMatchIntegerDivisionAtMultiplesAndExtremes) {
    auto check = [](int32_t a, int n) {
        alignas(16) int32_t q[4], low[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(q), DivideLanes(_mm_setr_epi32(a, -a - 1, a / 2, 0), n));
        _mm_store_si128(reinterpret_cast<__m128i*>(low), DivideLowLanes(_mm_setr_epi32(a, -a - 1, 7, 7), n));
        const int32_t want[4] = {a / n, (-a - 1) / n, (a / 2) / n, 0};
        for (int j = 0; j < 4; ++j) ASSERT_EQ(q[j], want[j]) << "lane " << j << " of " << a << " / " << n;
        ASSERT_EQ(low[0], want[0]);
        ASSERT_EQ(low[1], want[1]);
        ASSERT_EQ(low[2], 0);
        ASSERT_EQ(low[3], 0);
    };
    for (int n = 1; n < 65536; ++n) {
        const int32_t top = INT32_MAX / n;
        for (int32_t k : {1, 2, 3, 255, 1000, top / 2, top - 1, top}) {
            if (k < 1 || k > top) continue;
            const int32_t m = k * n;
            for (int32_t a : {m, m - 1, -m, -m + 1}) check(a, n);
            if (m < INT32_MAX) check(m + 1, n);
        }
        check(INT32_MAX, n);   // INT32_MIN, a wrapped difference, in lane 1
        check(INT32_MIN + 1, n);
    }
}

TEST(ScanConvertDivide, DirectStepLanesAndSkipLanesFollowTheScalarRules) {
    alignas(16) int32_t q[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(q), DirectStepLanes(_mm_setr_epi32(-65535 * 256, 7 * 128, 1, -1), 0));
    for (int j = 0; j < 4; ++j) EXPECT_EQ(q[j], 0);   // an edge of height 0 has no steps
    _mm_store_si128(reinterpret_cast<__m128i*>(q), DirectStepLanes(_mm_setr_epi32(-65535 * 256, 7 * 128, 1, -1), 3));
    EXPECT_EQ(q[0], DirectStep(-65535, 8, 3));
    EXPECT_EQ(q[1], DirectStep(7, 7, 3));
    EXPECT_EQ(q[2], 0);
    EXPECT_EQ(q[3], 0);   // truncated towards zero, not floored
    _mm_store_si128(reinterpret_cast<__m128i*>(q),
                    SkipLanes(_mm_setr_epi32(INT32_MAX, 10, -10, 0), _mm_setr_epi32(1, -3, 70000, 5), 40000));
    EXPECT_EQ(q[0], int32_t(uint32_t(INT32_MAX) + 40000u));   // wraps like repeated additions
    EXPECT_EQ(q[1], 10 - 3 * 40000);
    EXPECT_EQ(q[2], int32_t(uint32_t(-10) + 70000u * 40000u));
    EXPECT_EQ(q[3], 200000);
}

// ---- conventions shared by every filler ----

struct FillerCase {
    const char* name;
    TriangleFiller fill;
    bool floatDepth;     // mode 10: float buffer, a band's rows but not its columns
    bool exactLeftClip;  // a clipped left end advances by exactly k steps of every attribute
};

void PrintTo(const FillerCase& c, std::ostream* os) { *os << c.name; }

const FillerCase kFillers[] = {
    {"Flat", FillFlatTriangle, false, true},
    {"FlatFloatDepth", FillFlatTriangleFloatDepth, true, true},
    {"Gouraud", FillGouraudTriangle, false, false},
    {"Textured", FillTexturedTriangle, false, true},
    {"GouraudTextured", FillGouraudTexturedTriangle, false, true},
};

class FillerConventions : public ::testing::TestWithParam<FillerCase> {
protected:
    RasterFixture f{40, 20};

    void SetUp() override {
        FillPattern(f.image);
        FillPattern(f.texture);
        if (GetParam().floatDepth) f.ClearFloat();
    }
    bool ClipsColumns() const { return !GetParam().floatDepth; }

    // A vertex with valid attributes for every mode; variant 1 differs in every colour and coordinate.
    static ScreenVertex V(int x, int y, int z = 100, int variant = 0) {
        ScreenVertex v = variant ? MakeColourVertex(x, y, z, 10, 20, 30) : MakeColourVertex(x, y, z, 200, 150, 100);
        v.u = v.v = int16_t(variant ? 300 : 100);
        v.ex = v.ey = v.u;
        v.zf = float(z);
        return v;
    }
    // Distinct colours and coordinates per vertex, so clipped and unclipped spans can differ.
    static ScreenVertex Varied(ScreenVertex v, int seed) {
        v.b = uint16_t(40 + 50 * seed);
        v.g = uint16_t(250 - 60 * seed);
        v.r = uint16_t(30 + 100 * seed);
        v.u = v.ex = int16_t(20 + 150 * seed);
        v.v = v.ey = int16_t(400 - 120 * seed);
        return v;
    }
    static uint32_t Colour(int variant) { return variant ? 0x00445566u : 0x00112233u; }

    void Draw(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const WorkerBand& band,
              int variant = 0, RasterFixture* target = nullptr) {
        RasterFixture& t = target ? *target : f;
        t.Draw(GetParam().fill, a, b, c, band, Colour(variant));
    }
    // A whole frame: both row bands.
    void DrawFrame(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int variant = 0) {
        Draw(a, b, c, f.RowBand(0), variant);
        Draw(a, b, c, f.RowBand(1), variant);
    }
    void ExpectRuns(const std::vector<RasterFixture::Run>& expected) {
        for (int y = 0; y < f.height; ++y) {
            RasterFixture::Run run = f.DrawnRun(y);
            EXPECT_TRUE(run.contiguous) << "row " << y;
            EXPECT_EQ(run.first, expected[y].first) << "row " << y;
            EXPECT_EQ(run.end, expected[y].end) << "row " << y;
        }
    }
};

TEST_P(FillerConventions, HorizontalTopEdgeIsDrawnFromLongAndLowerEdges) {
    DrawFrame(V(10, 2), V(2, 10), V(2, 2));
    std::vector<RasterFixture::Run> expected(f.height, RasterFixture::Run{0, 0, true});
    for (int y = 2; y < 10; ++y) expected[y] = {2, 12 - y, true};
    ExpectRuns(expected);
}

TEST_P(FillerConventions, SharedHorizontalEdgeBelongsToTheTriangleBelow) {
    DrawFrame(V(6, 2), V(2, 6), V(10, 6));
    EXPECT_EQ(f.DrawnRun(5).first, 3);
    EXPECT_EQ(f.DrawnRun(5).end, 9);
    EXPECT_EQ(f.DrawnRun(6).end, 0);
    f.ClearInteger();
    if (GetParam().floatDepth) f.ClearFloat();
    DrawFrame(V(2, 6), V(10, 6), V(6, 10));
    RasterFixture::Run row6 = f.DrawnRun(6);
    EXPECT_EQ(row6.first, 2);
    EXPECT_EQ(row6.end, 10);
    EXPECT_EQ(f.DrawnRun(10).end, 0);
}

TEST_P(FillerConventions, DegenerateTrianglesDrawNothing) {
    DrawFrame(V(0, 5), V(20, 5), V(39, 5));
    DrawFrame(V(7, 7), V(7, 7), V(7, 7));
    DrawFrame(V(3, 1), V(3, 9), V(3, 15));   // zero width on every row
    EXPECT_EQ(f.DrawnCount(), 0);
}

TEST_P(FillerConventions, RightBorderIsCutAfterLastColumn) {
    DrawFrame(V(30, 17), V(70, 17), V(30, 21));
    std::vector<RasterFixture::Run> expected(f.height, RasterFixture::Run{0, 0, true});
    for (int y = 17; y < 20; ++y) expected[y] = {30, 40, true};
    ExpectRuns(expected);
}

TEST_P(FillerConventions, LeftClipStartsAtColumnZero) {
    DrawFrame(V(-5, 2), V(10, 2), V(-5, 6));
    std::vector<RasterFixture::Run> expected(f.height, RasterFixture::Run{0, 0, true});
    expected[2] = {0, 10, true};
    expected[3] = {0, 6, true};
    expected[4] = {0, 2, true};   // row 5 ends at -1.25, which is column -2
    ExpectRuns(expected);
}

TEST_P(FillerConventions, EdgesSpanningMoreThan32767ColumnsKeepTheirDirection) {
    // The right edge runs from 20000 back to -20000 over 10 rows, about 4000 columns a row: it
    // leaves the screen at row 5. A difference wrapped to 16 bits would turn it to the right.
    DrawFrame(V(-20000, 0), V(20000, 0), V(-20000, 10));
    for (int y = 0; y < 4; ++y) EXPECT_EQ(f.DrawnRun(y).end - f.DrawnRun(y).first, f.width) << y;
    for (int y = 6; y < f.height; ++y) EXPECT_EQ(f.DrawnRun(y).end, 0) << y;
}

TEST_P(FillerConventions, ScreenCoveringTriangleWithNoVertexOnScreenIsDrawnByEachBandInFull) {
    const ScreenVertex a = V(-60, -40), b = V(100, -40), c = V(20, 80);
    for (int k = 0; k < 2; ++k) {
        RasterFixture g{40, 20};
        FillPattern(g.image);
        FillPattern(g.texture);
        if (GetParam().floatDepth) g.ClearFloat();
        Draw(a, b, c, g.RowBand(k), 0, &g);
        EXPECT_EQ(g.DrawnCount(), g.width * g.height / 2) << "band " << k;
        for (int y = k * 10; y < k * 10 + 10; ++y) EXPECT_EQ(g.DrawnRun(y).end - g.DrawnRun(y).first, g.width);
    }
}

TEST_P(FillerConventions, BandsSplitAtHalfHeightAndTogetherMatchOneWholeBand) {
    const ScreenVertex a = Varied(V(5, 6, 90), 0), b = Varied(V(31, 8, 140), 1), c = Varied(V(12, 15, 60), 2);
    RasterFixture whole{40, 20};
    FillPattern(whole.image);
    FillPattern(whole.texture);
    if (GetParam().floatDepth) whole.ClearFloat();
    Draw(a, b, c, whole.WholeBand(), 0, &whole);

    Draw(a, b, c, f.RowBand(0));
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            ASSERT_EQ(f.Pixel(x, y), y < 10 ? whole.Pixel(x, y) : 0u) << x << "," << y;
    Draw(a, b, c, f.RowBand(1));
    EXPECT_EQ(f.screen, whole.screen);
    EXPECT_EQ(f.depthCells, whole.depthCells);
    EXPECT_NE(f.DrawnRun(10).end, 0);   // row H/2 drawn by the lower band
}

TEST_P(FillerConventions, QuadrantsClipColumnsAndTogetherMatchOneWholeBand) {
    if (!ClipsColumns()) GTEST_SKIP() << "takes only a band's rows";
    const ScreenVertex a = Varied(V(-7, 3, 90), 0), b = Varied(V(33, 1, 140), 1), c = Varied(V(17, 19, 60), 2);
    RasterFixture whole{40, 20};
    FillPattern(whole.image);
    FillPattern(whole.texture);
    Draw(a, b, c, whole.WholeBand(), 0, &whole);

    for (int k = 0; k < 4; ++k) {
        const WorkerBand q = f.QuadrantBand(k);
        Draw(a, b, c, q);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const bool inside = x >= q.colLo && x < q.colHi && y >= q.rowLo && y < q.rowHi;
                if (!inside) continue;
                ASSERT_EQ(f.Depth(x, y), whole.Depth(x, y)) << x << "," << y;
                // Gouraud advances a clipped left end's colours in whole units, so only the
                // fillers whose clip advance is exact give the same colours as one band.
                if (GetParam().exactLeftClip) {
                    ASSERT_EQ(f.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
                } else {
                    ASSERT_EQ(f.Pixel(x, y) != 0, whole.Pixel(x, y) != 0) << x << "," << y;
                }
            }
    }

    // A triangle wholly in the left half is rejected by the right-hand quadrants.
    RasterFixture g{40, 20};
    FillPattern(g.image);
    FillPattern(g.texture);
    Draw(V(2, 2), V(19, 2), V(2, 9), g.QuadrantBand(1), 0, &g);
    Draw(V(2, 2), V(19, 2), V(2, 9), g.QuadrantBand(3), 0, &g);
    EXPECT_EQ(g.DrawnCount(), 0);
}

TEST_P(FillerConventions, DrawingTheSameTriangleAgainAtEqualDepthChangesNothing) {
    const ScreenVertex a = V(3, 1, 120), b = V(36, 7, 40), c = V(9, 18, 300);
    DrawFrame(a, b, c, 0);
    const std::vector<uint32_t> screen = f.screen, depth = f.depthCells;
    ASSERT_GT(f.DrawnCount(), 100);
    DrawFrame(V(3, 1, 120, 1), V(36, 7, 40, 1), V(9, 18, 300, 1), 1);
    EXPECT_EQ(f.screen, screen);
    EXPECT_EQ(f.depthCells, depth);
}

TEST_P(FillerConventions, FirstSurfaceAfterAClearPassesHoweverFar) {
    ScreenVertex a = V(0, 0, 32767), b = V(40, 0, 32767), c = V(0, 20, 32767);
    a.zf = b.zf = c.zf = 6000.0f;   // just in front of the float clear value
    DrawFrame(a, b, c);
    EXPECT_EQ(f.DrawnRun(0).end, 40);
    EXPECT_EQ(f.DrawnRun(19).first, 0);
    if (GetParam().floatDepth) {
        EXPECT_EQ(f.DepthFloat(0, 0), 6000.0f);
    } else {
        EXPECT_LE(f.Depth(0, 0), 32767 * 256);
    }
}

TEST_P(FillerConventions, ExtremeVerticesWriteOnlyInsideTheBand) {
    // Saturated positions, depths and attributes at their 16-bit limits: the clips keep every write
    // inside the band (and the sanitizer build checks that nothing overflows).
    // Every other case keeps the texture coordinates inside the image, so the textured filler's
    // coordinate check lets it through.
    auto extreme = [](int x, int y, int z, int attribute, bool wild) {
        ScreenVertex v = MakeColourVertex(x, y, z, attribute & 0xFFFF, 65535 - (attribute & 0xFFFF), attribute & 0xFF);
        v.u = v.ex = int16_t(wild ? attribute : attribute & 511);
        v.v = v.ey = int16_t(wild ? -attribute : 511 - (attribute & 511));
        v.zf = float(z) * 1e30f;
        return v;
    };
    const int limits[] = {-32768, -1, 0, 9, 10, 19, 39, 32767};
    int drawnSomewhere = 0;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            RasterFixture g{40, 20};
            FillPattern(g.image);
            FillPattern(g.texture);
            if (GetParam().floatDepth) g.ClearFloat();
            const std::vector<uint32_t> cleared = g.depthCells;
            const bool wild = (i + j) % 2;
            const ScreenVertex a = extreme(limits[i], limits[j], 32767, 0, wild),
                               b = extreme(limits[7 - j], limits[i], -32768, 65535, wild),
                               c = extreme(limits[(i + j) % 8], limits[(i * 3 + 1) % 8], i * 4000 - 16000, 32767, wild);
            const WorkerBand band = g.RowBand(1);
            Draw(a, b, c, band, 0, &g);
            for (int y = 0; y < band.rowLo; ++y)
                for (int x = 0; x < g.width; ++x) {
                    ASSERT_EQ(g.Pixel(x, y), 0u) << i << " " << j;
                    ASSERT_EQ(g.depthCells[size_t(y) * g.width + x], cleared[size_t(y) * g.width + x]) << i << " " << j;
                }
            drawnSomewhere += g.depthCells != cleared;
        }
    EXPECT_GT(drawnSomewhere, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryFiller, FillerConventions, ::testing::ValuesIn(kFillers),
                         [](const ::testing::TestParamInfo<FillerCase>& info) { return std::string(info.param.name); });

}  // namespace
