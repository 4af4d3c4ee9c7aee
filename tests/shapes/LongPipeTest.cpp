// The long pipe: control polygon, curve sampling, the edit view and the tube built by "calc".
#include "../panel/PanelSession.h"

#include <cmath>
#include <random>

#include "mesh/MeshEdit.h"
#include "pipeline/EditViews.h"
#include "shapes/LongPipe.h"

namespace {

constexpr uint16_t kKeyI = 0x49, kKeyP = 0x50;

using LongPipeTest = PanelSession;

// Plain one-sample-at-a-time curve, the reference of the four-wide sampler.
Vec3f ReferenceSample(const Vec3f* p, bool bspline, float t) {
    const float u = 1.0f - t;
    float b[4];
    if (bspline) {
        const float t2 = t * t, t3 = t2 * t;
        b[0] = u * u * u / 6.0f;
        b[1] = (3.0f * t3 - 6.0f * t2 + 4.0f) / 6.0f;
        b[2] = (-(3.0f * t3) + 3.0f * t2 + 3.0f * t + 1.0f) / 6.0f;
        b[3] = t3 / 6.0f;
    } else {
        b[0] = u * u * u;
        b[1] = 3.0f * t * u * u;
        b[2] = 3.0f * t * t * u;
        b[3] = t * t * t;
    }
    Vec3f s{b[0] * p[0].x, b[0] * p[0].y, b[0] * p[0].z};
    for (int i = 1; i < 4; ++i) s = Vec3f{s.x + b[i] * p[i].x, s.y + b[i] * p[i].y, s.z + b[i] * p[i].z};
    return s;
}

bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Puts samples straight into CurveSamples as the edit view would, for n segments of the current curve.
void SetSamples(const std::vector<Vec3f>& samples) {
    std::copy(samples.begin(), samples.end(), gFrame.curveSamples);
    gLongPipe.sampleCount = int(samples.size());
}

TEST_F(LongPipeTest, ControlPolygonStartsAsACircleAndIsResetBySegmentCount) {
    ASSERT_EQ(gLongPipe.segmentCount, 8);
    ASSERT_EQ(LongPipePointCount(), 25);
    // h = 12: point k is (cos k pi/12, sin k pi/12, 0), and point 24 closes the polygon.
    for (int k : {0, 6, 12, 18, 24}) {
        EXPECT_NEAR(gLongPipe.controlPoints[k].x, std::cos(k * M_PI / 12), 1e-7) << k;
        EXPECT_NEAR(gLongPipe.controlPoints[k].y, std::sin(k * M_PI / 12), 1e-7) << k;
        EXPECT_EQ(gLongPipe.controlPoints[k].z, 0.0f);
    }
    gLongPipe.controlPoints[3] = Vec3f{5, 5, 5};
    Key(kKeyI);   // "Lp segs cn" " 11 ": N = 34, h = 17, the polygon stops short of a full turn
    EXPECT_EQ(gLongPipe.segmentCount, 11);
    EXPECT_NEAR(gLongPipe.controlPoints[3].x, std::cos(3 * M_PI / 17), 1e-7);
    EXPECT_NEAR(gLongPipe.controlPoints[33].y, std::sin(33 * M_PI / 17), 1e-7);
    Key(kKeyI);
    EXPECT_EQ(gLongPipe.segmentCount, 2);
    EXPECT_NEAR(gLongPipe.controlPoints[6].x, 1.0f, 1e-7);   // h = 3: six points make the full turn
    // "edit" fits the polygon into the unit cube (a circle already spans -1 .. 1).
    gLongPipe.controlPoints[0].x = 3.0f;
    Key(kKeyP);
    EXPECT_EQ(ButtonState(Button::LongPipe), LongPipe::Edit);
    float lo = 0, hi = 0;
    for (int k = 0; k < 7; ++k) lo = std::min(lo, gLongPipe.controlPoints[k].x), hi = std::max(hi, gLongPipe.controlPoints[k].x);
    EXPECT_NEAR(lo, -1.0f, 1e-3f);
    EXPECT_NEAR(hi, 1.0f, 1e-3f);
}

TEST_F(LongPipeTest, SamplerMatchesThePlainCurveWithTheReciprocalEstimateAsStep) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
    Vec3f points[34];
    for (Vec3f& p : points) p = Vec3f{coordinate(random), coordinate(random), coordinate(random)};
    static Vec3f samples[600];
    struct Case { int n; bool bspline; int q, count; };
    // n = 4 with "Bspl" is 10 segments: 120 samples for q = 12.
    for (const Case& c : {Case{4, true, 12, 120}, Case{8, false, 4, 32}, Case{11, true, 16, 496}, Case{2, false, 8, 16}}) {
        ASSERT_EQ(SampleLongPipeCurve(points, c.n, c.bspline, c.q, samples), c.count);
        const float r = FastRcp(float(c.q));
        for (int i = 0; i < c.count; ++i) {
            const int segment = i / c.q, j = i % c.q + 1;
            const Vec3f want = ReferenceSample(points + segment * (c.bspline ? 1 : 3), c.bspline, float(j) * r);
            ASSERT_EQ(samples[i].x, want.x) << i;
            ASSERT_EQ(samples[i].y, want.y) << i;
            ASSERT_EQ(samples[i].z, want.z) << i;
        }
    }
    // Evenly spaced Bezier points make x = 3 t: the samples of q = 4 lie at t = 0.25, 0.5, 0.75
    // and 1 within the estimate's error (1.5 x 2^-12 relative); the start is not sampled.
    const Vec3f line[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    ASSERT_EQ(SampleLongPipeCurve(line, 1, false, 4, samples), 4);
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(samples[j - 1].x, 0.75f * j, 0.75f * j * 1.5f / 4096 + 1e-6f) << j;
}

TEST_F(LongPipeTest, TubeCountsFollowSegmentsQualityAndCurve) {
    struct Case { int segmentsState; bool bspline; int q, rings; };
    // n = 8, q = 4, "Bezr": 28 rings; n = 11, q = 16, "Bspl": 496 rings.
    for (const Case& c : {Case{2, false, 4, 28}, Case{3, true, 16, 496}, Case{0, false, 12, 12}, Case{1, true, 8, 80}}) {
        SetButtonState(Button::LongPipeSegments, c.segmentsState);
        SetButtonState(Button::LongPipeCurve, c.bspline ? 1 : 0);
        gPanel.longPipeSamples = c.q;
        SetUpLongPipeControlPoints();
        SetButtonState(Button::LongPipe, LongPipe::Edit);
        ASSERT_TRUE(MainLoopIteration());   // the edit view samples the curve
        ASSERT_EQ(LongPipeRingCount(gLongPipe.segmentCount, c.bspline, c.q), c.rings);
        ASSERT_TRUE(BuildLongPipeMesh(gFrame.curveSamples, gLongPipe.sampleCount, gPanel.longPipeSamples));
        EXPECT_EQ(gMesh.vertexCount, 4 * c.rings);
        EXPECT_EQ(gMesh.triangleCount, 8 * (c.rings - 2));
        for (int v = 0; v < gMesh.vertexCount; ++v) ASSERT_TRUE(Finite(gMesh.vertices[v])) << v;
        for (int t = 0; t < gMesh.triangleCount; ++t)
            ASSERT_LT(gMesh.triangles[t].i2, gMesh.vertexCount) << t;
    }
    // "calc" from the panel: the tube, prepared (fitted into the unit cube, with its edge list).
    Key(kKeyP);
    ASSERT_EQ(ButtonState(Button::LongPipe), LongPipe::Calc);
    EXPECT_EQ(gMesh.vertexCount, 4 * 80);
    EXPECT_GT(gMesh.edgeCount, 0u);
    float extent = 0;
    for (int v = 0; v < gMesh.vertexCount; ++v)
        for (float c : {gMesh.vertices[v].x, gMesh.vertices[v].y, gMesh.vertices[v].z}) extent = std::max(extent, std::fabs(c));
    EXPECT_NEAR(extent, 1.0f, 1e-3f);
}

TEST_F(LongPipeTest, RingsAreSquaresAroundTheCurveWithTheFirstTriangles) {
    SetButtonState(Button::LongPipeSegments, 0);   // n = 2
    gPanel.longPipeSamples = 4;
    SetUpLongPipeControlPoints();
    // A curve bending left in the screen plane, then to the right: w follows a x b, along +z and -z.
    std::vector<Vec3f> samples;
    for (int i = 0; i < 8; ++i) {
        const float x = float(10 * i);
        samples.push_back(Vec3f{x, x <= 35 ? 0.05f * x * x : 122.5f - 0.05f * (70 - x) * (70 - x), 0});
    }
    SetSamples(samples);
    ASSERT_TRUE(BuildLongPipeMesh(gFrame.curveSamples, gLongPipe.sampleCount, gPanel.longPipeSamples));   // Bezier, n = 2, q = 4: 4 rings
    ASSERT_EQ(gMesh.vertexCount, 16);
    std::vector<float> side;
    for (int k = 0; k < 4; ++k) {
        const Vec3f p = samples[k];
        const Vec3f r0 = Subtract(gMesh.vertices[4 * k], p), r1 = Subtract(gMesh.vertices[4 * k + 1], p);
        const Vec3f r2 = Subtract(gMesh.vertices[4 * k + 2], p);
        EXPECT_NEAR(std::sqrt(Dot(r0, r0)), 15.15f, 0.01f) << k;
        EXPECT_NEAR(Dot(r0, r1), 0.0f, 0.05f) << k;
        EXPECT_NEAR(r2.x, -r0.x, 1e-3f);
        EXPECT_NEAR(r2.z, -r0.z, 1e-3f);
        side.push_back(r0.z);
    }
    EXPECT_GT(side[0], 15.0f);
    EXPECT_GT(side[1], 15.0f);
    EXPECT_LT(side[3], -15.0f) << "the bend changed side: the ring turned over";
    const Triangle first[8] = {{0, 1, 4}, {5, 4, 1}, {1, 2, 5}, {6, 5, 2}, {2, 3, 6}, {7, 6, 3}, {3, 4, 7}, {0, 4, 3}};
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(gMesh.triangles[t].i0, first[t].i0) << t;
        EXPECT_EQ(gMesh.triangles[t].i1, first[t].i1) << t;
        EXPECT_EQ(gMesh.triangles[t].i2, first[t].i2) << t;
    }
}

// Straight stretches (zero cross product), coincident samples (zero tangent) and the two points
// past the end of a B-spline tube all give finite rings.
TEST_F(LongPipeTest, DegenerateCurvesGiveFiniteTubes) {
    SetButtonState(Button::LongPipeSegments, 0);
    SetButtonState(Button::LongPipeCurve, 1);   // B-spline, n = 2: 4 segments, the tube reads P[R], P[R + 1]
    gPanel.longPipeSamples = 4;
    SetUpLongPipeControlPoints();
    const int rings = 16;
    std::vector<Vec3f> straight, still, bentThenStraight;
    for (int i = 0; i < rings; ++i) {
        straight.push_back(Vec3f{3.0f * i, 2.0f * i, 0});
        still.push_back(Vec3f{7, 7, 7});
        bentThenStraight.push_back(i < 3 ? Vec3f{float(i), float(i * i), 0} : Vec3f{float(i), 4.0f + 3.0f * (i - 2), 0});
    }
    for (const auto& samples : {straight, still, bentThenStraight}) {
        for (int i = rings; i < rings + 4; ++i) gFrame.curveSamples[i] = Vec3f{NAN, NAN, NAN};   // beyond the samples
        SetSamples(samples);
        ASSERT_TRUE(BuildLongPipeMesh(gFrame.curveSamples, gLongPipe.sampleCount, gPanel.longPipeSamples));
        ASSERT_EQ(gMesh.vertexCount, 4 * rings);
        for (int v = 0; v < gMesh.vertexCount; ++v) {
            ASSERT_TRUE(Finite(gMesh.vertices[v])) << v;
            const Vec3f r = Subtract(gMesh.vertices[v], samples[v / 4]);
            ASSERT_NEAR(std::sqrt(Dot(r, r)), 15.15f, 0.01f) << v;
        }
    }
    // The straight tube: every ring square to the line.
    SetSamples(straight);
    ASSERT_TRUE(BuildLongPipeMesh(gFrame.curveSamples, gLongPipe.sampleCount, gPanel.longPipeSamples));
    const Vec3f r = Subtract(gMesh.vertices[4 * 5 + 1], straight[5]);
    EXPECT_NEAR(Dot(r, Vec3f{3, 2, 0}), 0.0f, 0.05f);
    PrepareMesh();
    for (int v = 0; v < gMesh.vertexCount; ++v) ASSERT_TRUE(Finite(gMesh.vertexNormals[v])) << v;
}

TEST_F(LongPipeTest, EditViewDrawsCurvePolygonAndHandles) {
    // Zoom 1, angles 0: a control point p is drawn at p + (760, 490).
    gView.zoom = 1.0f;
    SetButtonState(Button::LongPipeSegments, 0);   // n = 2: 7 points
    SetUpLongPipeControlPoints();
    const int w = gFrame.renderWidth, h = gFrame.renderHeight;
    const Vec3f screen[7] = {{100, 100, 0}, {200, 100, 0}, {300, 100, 0}, {4, 300, 0},
                             {3, 400, 0},   {float(w - 5), 500, 0}, {float(w - 4), 600, 0}};
    for (int i = 0; i < 7; ++i) gLongPipe.controlPoints[i] = Vec3f{screen[i].x - 760, screen[i].y - 490, 0};
    FillCells(gFrame.pickBuffer, uint32_t(size_t(w) * h * 6 / 4), 0x01010101);
    DrawLongPipeEditView(gPanel.longPipeSamples);
    EXPECT_EQ(gLongPipe.editProjection.m[0], 1.0f);
    EXPECT_EQ(gLongPipe.sampleCount, 2 * 12);
    auto pixel = [&](int x, int y) { return gFrame.screenBuffer[size_t(y) * w + x]; };
    auto cell = [&](int x, int y) { return reinterpret_cast<uint16_t*>(gFrame.pickBuffer)[size_t(y) * w + x]; };
    // Handles at 4 <= x < W - 4 with the point's index; the others not, and the rest of the
    // PickBuffer cleared.
    EXPECT_EQ(cell(200 - 3, 100 - 3), 1);
    EXPECT_EQ(cell(200 + 2, 100 + 2), 1);
    EXPECT_EQ(pixel(200, 100), 0x00FFFF00u);
    EXPECT_EQ(cell(4, 300), 3);
    EXPECT_EQ(cell(3, 400), 0);
    EXPECT_EQ(cell(w - 5, 500), 5);
    EXPECT_EQ(cell(w - 4, 600), 0);
    EXPECT_EQ(cell(1000, 800), 0);
    EXPECT_EQ(cell(100, 100), 0) << "control point 0 carries the empty identifier";
    // The polygon in green between the first two points; the first curve sample in white.
    EXPECT_EQ(pixel(150, 100), 0x0000FF00u);
    const Vec3f s = gFrame.curveSamples[5];   // t = 1/2 of the first segment: about (200.5, 125)
    EXPECT_EQ(pixel(RoundNearest(s.x), RoundNearest(s.y)), 0x00FFFFFFu);
    EXPECT_EQ(pixel(700, 800), 0u) << "the picture is cleared";

    // A control point being dragged is drawn at the pointer.
    gMeshEdit.dragPreviewActive = true;
    gMeshEdit.dragTarget = PickTarget::LongPipe;
    gMeshEdit.dragVertexCount = 1;
    gMeshEdit.dragVertices[0] = 2;
    gMeshEdit.editDragStart[0] = 300, gMeshEdit.editDragStart[1] = 100;
    gMeshEdit.editDragCurrent[0] = 340, gMeshEdit.editDragCurrent[1] = 150;
    DrawLongPipeEditView(gPanel.longPipeSamples);
    EXPECT_EQ(cell(340, 150), 2);
    EXPECT_EQ(cell(300, 100), 0);
    EXPECT_EQ(gLongPipe.controlPoints[2].x, 300.0f - 760) << "the point itself moves only on release";
}

}  // namespace
