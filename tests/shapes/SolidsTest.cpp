// The heart and the tetrahedron built by "cur object".
#include "tests/shapes/ShapesSession.h"

#include "shapes/Solids.h"

namespace {

using Solids = ShapesSession;

TEST_F(Solids, HeartShowsAllSeventySixNodesInModeFourteen) {
    ChooseObject(ObjectSource::Heart);
    ASSERT_EQ(gMesh.vertexCount, 76);
    ASSERT_EQ(gMesh.triangleCount, 52);
    // Only vertices 0 to 39 are corners, yet all 76 are fitted (the outlier 75 at z = -125 sets
    // the depth extent) and drawn as nodes.
    for (uint32_t t = 0; t < gMesh.triangleCount; ++t) EXPECT_LT(gMesh.triangles[t].i0, 40);
    SetButtonState(Button::DrawModel, 14);
    gView.angleX = 20;
    gView.angleY = 9;
    RenderFrame();
    int white = 0;
    for (size_t i = 0; i < size_t(gFrame.renderWidth) * gFrame.renderHeight; ++i)
        white += gFrame.screenBuffer[i] == 0x00FFFFFF;
    EXPECT_EQ(white, 76);
}

TEST_F(Solids, TetrahedronIsAlreadyCentredWithHalfExtentOne) {
    ChooseObject(ObjectSource::Tetrahedron);
    ASSERT_EQ(gMesh.vertexCount, 4);
    ASSERT_EQ(gMesh.triangleCount, 4);
    EXPECT_EQ(gMesh.edgeCount, 6u);
    // Fitting moves nothing and scales only by the rounding of the fast reciprocal.
    for (int v = 0; v < 4; ++v)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR((&gMesh.vertices[v].x)[a], kTetrahedronVertices[v][a], 1.5 * std::ldexp(1.0, -12));
    const Triangle t = gMesh.triangles[3];
    EXPECT_EQ(t.i0, 1);
    EXPECT_EQ(t.i1, 0);
    EXPECT_EQ(t.i2, 3);
}

TEST_F(Solids, TheHeartIsTheSameWhateverCameBefore) {
    ChooseObject(ObjectSource::Heart);
    const std::vector<Vec3f> first = Vertices();
    const std::vector<Vec3f> normals(gMesh.vertexNormals, gMesh.vertexNormals + gMesh.vertexCount);
    Key(kKeyF2);  // "tetr"
    Key(kKeyF2);  // "r.s."
    EXPECT_EQ(gMesh.vertexCount, 288);
    ChooseObject(ObjectSource::Heart);
    EXPECT_TRUE(SameBytes(Vertices(), first));
    EXPECT_TRUE(SameBytes(std::vector<Vec3f>(gMesh.vertexNormals, gMesh.vertexNormals + gMesh.vertexCount), normals));
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
}

}  // namespace
