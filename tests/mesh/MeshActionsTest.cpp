// The buttons that run the mesh operations: their limits and the steps that follow each operation.
#include "../panel/PanelSession.h"

#include <cmath>
#include <random>

#include "mesh/Displace.h"

namespace {

using MeshActions = PanelSession;

constexpr uint16_t kKeyD = 'D', kKeyT = 'T', kKeyH = 'H', kKeyA = 'A';

void PressRemoveRedundant() {
    WindowProcedure(WindowMessage{Message::LeftDown, 0, int16_t(gFrame.screenWidth - kPanelWidth + 300), 150});
    WindowProcedure(WindowMessage{Message::LeftUp, 0, int16_t(gFrame.screenWidth - kPanelWidth + 300), 150});
}

// A mesh with the given vertices and triangles, all arrays allocated, nothing prepared.
void LoadRaw(const std::vector<Vec3f>& vertices, const std::vector<Triangle>& triangles) {
    ResetMesh();
    gMesh.vertexCount = uint16_t(vertices.size());
    gMesh.triangleCount = uint16_t(triangles.size());
    AllocateMeshArrays(MeshScope::All);
    std::copy(vertices.begin(), vertices.end(), gMesh.vertices);
    std::copy(triangles.begin(), triangles.end(), gMesh.triangles);
}

float LargestCoordinate() {
    float largest = 0;
    for (int k = 0; k < gMesh.vertexCount; ++k)
        for (float c : {gMesh.vertices[k].x, gMesh.vertices[k].y, gMesh.vertices[k].z}) largest = std::max(largest, std::fabs(c));
    return largest;
}

TEST_F(MeshActions, TriangulateSplitsTheDrawnTetrahedronAndPreparesTheResult) {
    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    PrepareMesh();
    gView.zoom = 300.0f;   // the fitted corners at +-1 stay inside the area (7, 7) to (W - 7, H - 7)
    RenderFrame();
    Key(kKeyT);
    ASSERT_EQ(gMesh.vertexCount, 10);
    ASSERT_EQ(gMesh.triangleCount, 16);
    EXPECT_EQ(gMesh.edgeCount, 24u);
    EXPECT_NEAR(LargestCoordinate(), 1.0f, 1.0f / 2048);   // refitted
    for (int k = 0; k < 10; ++k) EXPECT_NEAR(std::hypot(gMesh.vertexNormals[k].x, gMesh.vertexNormals[k].y, gMesh.vertexNormals[k].z), 1.0f, 0.001f);
    // Unmoved, the whole object is still inside the area: a second press splits every triangle again.
    RenderFrame();
    Key(kKeyT);
    EXPECT_EQ(gMesh.triangleCount, 64);
    EXPECT_EQ(gMesh.vertexCount, 34);   // 10 + 24 edges
    EXPECT_EQ(ButtonState(Button::DoTriangulate), 0);
    EXPECT_EQ(gControls.activeButtonId, 0);
}

TEST_F(MeshActions, TriangulateRefusesMeshesAboveSixteenThousand) {
    // One triangle in the middle of the screen; the other vertices or triangles only fill the counts.
    struct Case { int vertices, triangles; bool runs; };
    for (const Case& c : {Case{16001, 1, false}, Case{3, 16001, false}, Case{16000, 16000, true}}) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.triangles << " triangles");
        std::vector<Vec3f> vertices(c.vertices, Vec3f{0, 0, 0});
        vertices[1] = {0.1f, 0, 0};
        vertices[2] = {0, 0.1f, 0};
        LoadRaw(vertices, std::vector<Triangle>(c.triangles, Triangle{0, 1, 2}));
        RenderFrame();
        const int stateBefore = ButtonState(Button::DoTriangulate);
        Key(kKeyT);
        EXPECT_NE(ButtonState(Button::DoTriangulate), stateBefore);   // the press advances the state either way
        EXPECT_EQ(gMesh.vertexCount, c.runs ? c.vertices + 3 : c.vertices);
        EXPECT_EQ(gMesh.triangleCount, c.runs ? c.triangles * 4 : c.triangles);
    }
}

TEST_F(MeshActions, DisplaceUsesTheFactorAndColourSettingsThenPrepares) {
    // Texels white and grey; with "blck" as the skip colour both move their vertices.
    for (int i = 0; i < kImageCells; ++i) gMaterial.textureImage[i] = (i / 512) % 2 ? 0x00FFFFFF : 0x00404040;
    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    PrepareMesh();
    Key('F');   // "dsp factor" "2": 13000
    Key('C');   // "set t. col" "blck"
    Displace(13000, 0);
    PrepareMesh();
    const std::vector<Vec3f> expected(gMesh.vertices, gMesh.vertices + 4);

    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    PrepareMesh();
    const std::vector<Vec3f> before(gMesh.vertices, gMesh.vertices + 4);
    Key(kKeyD);
    EXPECT_EQ(std::memcmp(expected.data(), gMesh.vertices, 4 * sizeof(Vec3f)), 0);
    EXPECT_NE(std::memcmp(before.data(), gMesh.vertices, 4 * sizeof(Vec3f)), 0);
    EXPECT_NEAR(LargestCoordinate(), 1.0f, 1.0f / 2048);
    EXPECT_EQ(gMesh.edgeCount, 6u);
}

TEST_F(MeshActions, RemoveUnusedDropsVertexZeroAndPrepares) {
    LoadRaw({{9, 9, 9}, {0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {0, 0, 1}}, {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}});
    Key(kKeyH);
    ASSERT_EQ(gMesh.vertexCount, 4);
    EXPECT_EQ(gMesh.triangles[3].i0, 1);
    EXPECT_EQ(gMesh.triangles[3].i2, 3);
    EXPECT_EQ(gMesh.vertices[1].x, 1.0f * FastRcp(2.0f) * 2.0f);   // fitted: x spans -1 to 1
    EXPECT_EQ(gMesh.edgeCount, 6u);
}

TEST_F(MeshActions, RemoveRedundantUsesTheToleranceOfEverySetting) {
    // A pair 0.00005 apart and a pair 0.05 apart; "set ap tol" starts at "2" and A advances it.
    const std::vector<Vec3f> vertices = {{0.5f, 0.5f, 0}, {0.5f, 0.50005f, 0}, {-0.5f, 0, 0}, {-0.45f, 0, 0}, {0, -0.9f, 0.3f}};
    const std::vector<Triangle> triangles = {{0, 2, 4}, {1, 3, 4}};
    for (int state = 0; state < 7; ++state) {
        SCOPED_TRACE(state + 1);
        SetButtonState(Button::SetApproxTolerance, (state + 6) % 7);
        Key(kKeyA);
        ASSERT_EQ(ButtonState(Button::SetApproxTolerance), state);
        LoadRaw(vertices, triangles);
        PressRemoveRedundant();
        EXPECT_EQ(gMesh.vertexCount, state == 6 ? 3 : 4);
        // No fit: the survivors keep their positions. Normals, texture coordinates and edges are rebuilt.
        EXPECT_EQ(gMesh.vertices[0].y, 0.50005f);
        EXPECT_EQ(gMesh.vertices[gMesh.vertexCount - 1].y, -0.9f);
        EXPECT_GT(gMesh.faceNormals[0].z, 0.9f);
        EXPECT_EQ(gMesh.texCoords[0].v, 384);
        EXPECT_EQ(gMesh.edgeCount, state == 6 ? 3u : 5u);
    }
}

TEST_F(MeshActions, MergedNextModelIsWeldedApartAndTriangulationBakesItsPlacement) {
    // A tetrahedron with a second tetrahedron merged as the next model (key M): both are fitted
    // alike, so each main vertex lies exactly on a next-model vertex, but the frame draws them apart.
    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    PrepareMesh();
    const std::vector<Triangle> faces = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    std::vector<Triangle> twice = faces;
    twice.insert(twice.end(), faces.begin(), faces.end());   // the last four faces are left out
    AnswerDialogWith(Build3dsFile({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, twice), "next.3ds");
    Key('M');
    ASSERT_EQ(gMesh.vertexCount, 8);
    ASSERT_EQ(gMesh.triangleCount, 8);
    ASSERT_EQ(gMesh.nextModelVertexCount, 4);
    gView.zoom = 200.0f;
    gPipeline.nextModelScale = 100;
    RenderFrame();
    // "Rm red ver" does not weld the main object into the next model; "rm unu ver" keeps its count.
    PressRemoveRedundant();
    EXPECT_EQ(gMesh.vertexCount, 8);
    EXPECT_EQ(gMesh.nextModelVertexCount, 4);
    Key(kKeyH);
    EXPECT_EQ(gMesh.vertexCount, 8);
    EXPECT_EQ(gMesh.nextModelVertexCount, 4);
    for (int t = 0; t < 4; ++t) EXPECT_LT(gMesh.triangles[t].i0, 4) << t;
    // "do triang." brings the next model back where it was drawn: it joins the object.
    RenderFrame();
    const Vec3f drawnNext = gMesh.viewVertices[5], drawnMain = gMesh.viewVertices[1];
    Key(kKeyT);
    ASSERT_EQ(gMesh.triangleCount, 32);
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    // Vertex 1 and 5 keep their on-screen offset (up to the refit's common scale).
    RenderFrame();
    const float drawnScale = (drawnNext.x - drawnMain.x) / (gMesh.viewVertices[5].x - gMesh.viewVertices[1].x);
    EXPECT_NEAR((drawnNext.y - drawnMain.y) / (gMesh.viewVertices[5].y - gMesh.viewVertices[1].y), drawnScale, 0.01f);
}

// Each button on meshes at the edges of what the operations take; the sanitizer build checks that
// no array is read or written outside its bounds.
TEST_F(MeshActions, EveryOperationRunsOnEmptyTinyAndLargestMeshes) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<Vec3f> largest(65534);
    for (Vec3f& v : largest) v = {coordinate(random), coordinate(random), coordinate(random)};
    for (int i = 60000; i < 65534; ++i) largest[i] = largest[i - 60000];   // duplicates to weld
    std::vector<Triangle> largestTriangles;
    for (uint32_t k = 0; k + 2 < 60000; k += 3) largestTriangles.push_back({uint16_t(k), uint16_t(k + 1), uint16_t(60000 + k / 20)});

    struct Case {
        const char* name;
        std::vector<Vec3f> vertices;
        std::vector<Triangle> triangles;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
        {"one degenerate triangle", {{0.5f, 0.5f, 0.5f}}, {{0, 0, 0}}},
        {"65534 vertices", largest, largestTriangles},
    };
    SetButtonState(Button::SetApproxTolerance, 6);   // the largest tolerance
    gView.zoom = 20.0f;   // random triangles drawn small
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t key : {kKeyT, kKeyD, kKeyH, uint16_t(0)}) {
            LoadRaw(c.vertices, c.triangles);
            PrepareMesh();
            RenderFrame();
            // Texture coordinates as a vertex drag leaves them, far outside the image.
            for (int k = 0; k <= gMesh.vertexCount; ++k) gMesh.texCoords[k] = {int16_t(653 + k), int16_t(-141 - k)};
            if (key) Key(key);
            else PressRemoveRedundant();
            for (int t = 0; t < gMesh.triangleCount; ++t)
                ASSERT_TRUE(gMesh.triangles[t].i0 < gMesh.vertexCount && gMesh.triangles[t].i1 < gMesh.vertexCount &&
                            gMesh.triangles[t].i2 < gMesh.vertexCount) << t;
            EXPECT_EQ(gMesh.edgeCount == 0, gMesh.triangleCount == 0);
            RenderFrame();
        }
    }
    // Before the first object: counts 4 and no arrays.
    for (uint16_t key : {kKeyT, kKeyD, kKeyH, uint16_t(0)}) {
        ResetMesh();
        if (key) Key(key);
        else PressRemoveRedundant();
    }
}

}  // namespace
