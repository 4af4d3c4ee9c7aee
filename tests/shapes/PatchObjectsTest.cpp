// The tea-set patch objects: tables, tessellation, weld, rebuilds and the control-net overlay.
#include "tests/shapes/ShapesSession.h"

#include "mesh/CleanUp.h"
#include "shapes/TeaSetData.h"

namespace {

using PatchObjects = ShapesSession;

TEST_F(PatchObjects, TablesAreZeroBasedAfterStartUp) {
    struct Case {
        int state, patches, points;
    };
    for (const Case& c :
         {Case{BezierSet::Pot, 32, 306}, Case{BezierSet::Cup, 26, 251}, Case{BezierSet::Spoon, 16, 256}}) {
        const PatchSet* set = PatchSetFor(c.state);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->patchCount, c.patches);
        EXPECT_EQ(set->pointCount, c.points);
        for (int p = 0; p < set->patchCount; ++p)
            for (int i = 0; i < 16; ++i) ASSERT_LT(set->patches[p][i], set->pointCount);
    }
    EXPECT_EQ(PatchSetFor(BezierSet::Off), nullptr);
    // Published one-based: the teapot's first patch starts with points 1 to 4, its point 1 is (1.4, 0, 2.4).
    EXPECT_EQ(kTeapotPatches[0][0], 1);
    EXPECT_EQ(gPatches.sets[0].patches[0][0], 0);
    EXPECT_EQ(gPatches.sets[0].patches[0][3], 3);
    EXPECT_EQ(gPatches.sets[0].points[0].x, 1.4f);
    EXPECT_EQ(gPatches.sets[0].points[0].z, 2.4f);
    // A second reset does not subtract again.
    ResetPatchSets();
    EXPECT_EQ(gPatches.sets[0].patches[0][0], 0);
}

TEST_F(PatchObjects, TessellatedCountsBeforeAndAfterTheWeld) {
    struct Case {
        int state, vertices, triangles;
    };
    for (const Case& c :
         {Case{BezierSet::Pot, 2592, 4096}, Case{BezierSet::Cup, 2106, 3328}, Case{BezierSet::Spoon, 1296, 2048}}) {
        ASSERT_TRUE(TessellatePatchSet(*PatchSetFor(c.state)));
        EXPECT_EQ(gMesh.vertexCount, c.vertices);
        EXPECT_EQ(gMesh.triangleCount, c.triangles);
        SetButtonState(Button::BezierSurface, c.state - 1);
        Key(kKeyB);
        EXPECT_LT(gMesh.vertexCount, c.vertices);
        EXPECT_GT(gMesh.vertexCount, c.vertices / 2);
        EXPECT_EQ(gMesh.triangleCount, c.triangles);  // the weld keeps every triangle
        EXPECT_TRUE(AllFinite());
        EXPECT_GT(gMesh.edgeCount, 0u);
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const Triangle& tri = gMesh.triangles[t];
            ASSERT_LT(std::max({tri.i0, tri.i1, tri.i2}), gMesh.vertexCount);
        }
    }
}

TEST_F(PatchObjects, PatchCornersAreItsControlPointsAndTrianglesFollowTheGrid) {
    Vec3f control[16];
    for (int i = 0; i < 16; ++i) control[i] = Vec3f{float(i % 4), float(i / 4), float(i * i % 5)};
    Vec3f vertices[81];
    Triangle triangles[128];
    TessellatePatch(control, vertices, triangles, 81);
    // s runs along a row (points 0..3), t across the rows; s = t = 0 is point 0 exactly.
    EXPECT_EQ(vertices[0].x, control[0].x);
    EXPECT_EQ(vertices[0].z, control[0].z);
    EXPECT_NEAR(vertices[80].x, control[15].x, 1e-2);  // 8 fast-reciprocal steps end near 1
    EXPECT_NEAR(vertices[80].y, control[15].y, 1e-2);
    EXPECT_NEAR(vertices[9 * 8].x, control[3].x, 1e-2);  // i = 8 (s end), j = 0
    EXPECT_NEAR(vertices[8].y, control[12].y, 1e-2);     // i = 0, j = 8 (t end)
    EXPECT_EQ(triangles[0].i0, 81);
    EXPECT_EQ(triangles[0].i1, 90);
    EXPECT_EQ(triangles[0].i2, 82);
    EXPECT_EQ(triangles[1].i0, 90);
    EXPECT_EQ(triangles[1].i1, 91);
    EXPECT_EQ(triangles[1].i2, 82);
    EXPECT_EQ(triangles[127].i1, 81 + 9 * 7 + 7 + 10);
}

TEST_F(PatchObjects, PotCupPotGivesTheSameTeapot) {
    Key(kKeyB);
    const std::vector<Vec3f> first = Vertices();
    Key(kKeyB);
    SetButtonState(Button::BezierSurface, BezierSet::Off);
    Key(kKeyB);
    const std::vector<Vec3f> again = Vertices();
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(again[i].x, first[i].x, 1e-3);
        EXPECT_NEAR(again[i].z, first[i].z, 1e-3);
    }
}

TEST_F(PatchObjects, ToleranceThreeWeldsFewerSeamsThanOne) {
    EXPECT_EQ(PatchWeldTolerance(0), 0.009f);
    EXPECT_EQ(PatchWeldTolerance(1), 0.0009f);
    EXPECT_EQ(PatchWeldTolerance(2), 0.00009f);
    for (int s = 3; s < 7; ++s) EXPECT_EQ(PatchWeldTolerance(s), 0.009f);
    int counts[3];
    for (int s = 0; s < 3; ++s) {
        SetButtonState(Button::SetApproxTolerance, s);
        SetButtonState(Button::BezierSurface, BezierSet::Off);
        Key(kKeyB);
        counts[s] = gMesh.vertexCount;
    }
    EXPECT_LT(counts[0], counts[2]);
    EXPECT_LE(counts[0], counts[1]);
}

TEST_F(PatchObjects, BuildingResetsTheNextModel) {
    gMesh.nextModelVertexCount = 500;
    Key(kKeyB);
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
}

TEST_F(PatchObjects, ControlNetAndHandlesOverThePicture) {
    Key(kKeyB);  // "pot"
    Key(kKeyE);  // "b.der.edit" on
    ASSERT_EQ(ButtonState(Button::BezierEdit), OnOff::On);
    RenderFrame();
    const PatchSet& set = *PatchSetFor(BezierSet::Pot);
    // The handle of the last point drawn carries its number in the pick buffer.
    const uint16_t q = set.patches[31][15];
    const int x = int(std::nearbyint(gPatches.screenPoints[q].x)), y = int(std::nearbyint(gPatches.screenPoints[q].y));
    const uint32_t* pick = reinterpret_cast<const uint32_t*>(gFrame.pickBuffer);
    const size_t cell = size_t(y) * gFrame.renderWidth + x;
    EXPECT_EQ(pick[cell], q);
    EXPECT_EQ(gFrame.screenBuffer[cell], 0x00FFFF00u);
    // With the zoom and no rotation the screen point is centre + zoom * point.
    EXPECT_FLOAT_EQ(gPatches.screenPoints[q].x, float(gFrame.centreX) + gView.zoom * set.points[q].x);
    int green = 0;
    for (size_t i = 0; i < size_t(gFrame.renderWidth) * gFrame.renderHeight; ++i)
        green += gFrame.screenBuffer[i] == 0x0000FF00u;
    EXPECT_GT(green, 1000);
    // Turned off, the net goes and the pick buffer is no longer written.
    Key(kKeyE);
    std::fill_n(reinterpret_cast<uint32_t*>(gFrame.pickBuffer), size_t(gFrame.renderWidth) * gFrame.renderHeight, 7u);
    RenderFrame();
    EXPECT_EQ(pick[cell], 7u);
    EXPECT_NE(gFrame.screenBuffer[cell], 0x00FFFF00u);
}

}  // namespace
