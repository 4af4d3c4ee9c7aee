// Undo and redo lists: operations undone to the start give the loaded mesh back byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/App.h"
#include "io/ObjectFiles.h"
#include "mesh/Prepare.h"
#include "mesh/Undo.h"
#include "pipeline/FrameBuffers.h"
#include "scene/Mesh.h"

namespace {

// Every array of the current mesh, element by element, with the counts.
std::string MeshBytes() {
    std::string s;
    auto add = [&](const void* p, size_t bytes) {
        // The byte count goes before the data, so two meshes cannot look equal because one array's
        // bytes run into the next. It also brings in edgeCount, which is not added by itself.
        s.append(reinterpret_cast<const char*>(&bytes), sizeof bytes);
        // A null array adds just its size, so a missing array still differs from a filled one.
        if (p) s.append(static_cast<const char*>(p), bytes);
    };
    const size_t v = gMesh.vertexCount, t = gMesh.triangleCount;
    add(&gMesh.vertexCount, 2);
    add(&gMesh.triangleCount, 2);
    add(&gMesh.nextModelVertexCount, 2);
    add(gMesh.vertices, v * sizeof(Vec3f));
    add(gMesh.triangles, t * sizeof(Triangle));
    add(gMesh.edges, gMesh.edgeCount * sizeof(Edge));
    add(gMesh.faceNormals, t * sizeof(Vec3f));
    add(gMesh.vertexNormals, v * sizeof(Vec3f));
    add(gMesh.texCoords, v * sizeof(TexCoord));
    return s;
}

class UndoTest : public ::testing::Test {
protected:
    // The mesh is prepared here so that the starting state already has its derived arrays, which
    // MeshBytes includes. If reading or loading fails, the test body is not run.
    void SetUp() override {
        InitFrameBuffers(1040, 580);
        ResetAllSubsystems();
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(LUMENAR_SOURCE_DIR "/data/sample.3ds", &bytes));
        ASSERT_TRUE(LoadObjectFromBytes(std::move(bytes)));
        PrepareMesh();
    }
    void TearDown() override { ResetAllSubsystems(); }

    // Stand-ins for the operations: one moves vertices in place, one replaces the arrays with a
    // mesh of other counts (as triangulation, a clean-up or a new object does).
    static void MoveVertices(float dx) {
        // The step is recorded before the first write, because undo has to bring back the mesh as
        // it was before the operation.
        RecordUndoStep();
        // Moving every third vertex changes the shape. An equal shift of all vertices would
        // largely vanish when PrepareMesh centres the object again.
        for (uint32_t i = 0; i < gMesh.vertexCount; i += 3) gMesh.vertices[i].x += dx;
        PrepareMesh();
    }
    static void ReplaceWithTriangles(uint16_t triangles) {
        RecordUndoStep();
        FreeMeshArrays(MeshScope::All);
        // The new mesh is a strip in which triangle t uses vertices t, t + 1 and t + 2, so 7
        // triangles need 9 vertices. Both counts must be set before the allocation below.
        gMesh.vertexCount = uint16_t(triangles + 2);
        gMesh.triangleCount = triangles;
        AllocateMeshArrays(MeshScope::All);
        // Alternating y between 0 and 1 gives each triangle of the strip an area.
        for (uint16_t i = 0; i < gMesh.vertexCount; ++i) gMesh.vertices[i] = Vec3f{float(i), float(i % 2), 0.5f};
        for (uint16_t t = 0; t < triangles; ++t) gMesh.triangles[t] = Triangle{t, uint16_t(t + 1), uint16_t(t + 2)};
        BuildEdgeList();
        PrepareMesh();
    }
};

TEST_F(UndoTest, SequenceUndoneToTheStartAndRedoneGivesEveryMeshBackByteForByte) {
    // states[k] holds the mesh after k operations, with the loaded mesh at index 0.
    std::vector<std::string> states{MeshBytes()};
    MoveVertices(0.25f);
    states.push_back(MeshBytes());
    ReplaceWithTriangles(40);
    states.push_back(MeshBytes());
    MoveVertices(-3.0f);
    states.push_back(MeshBytes());
    ReplaceWithTriangles(7);
    states.push_back(MeshBytes());
    ASSERT_EQ(UndoStepCount(), 4);

    // The current mesh is the last state, so the first undo must give the one before it, index 3
    // of 0 to 4.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        ASSERT_TRUE(UndoMeshStep());
        EXPECT_EQ(MeshBytes(), states[i]) << "after undoing back to state " << i;
    }
    const std::string start = MeshBytes();
    EXPECT_FALSE(UndoMeshStep());   // nothing left: the mesh stays
    EXPECT_EQ(MeshBytes(), start);

    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(RedoMeshStep());
        EXPECT_EQ(MeshBytes(), states[i]) << "after redoing state " << i;
    }
    EXPECT_FALSE(RedoMeshStep());
    // The refused redo must also leave the mesh as it is.
    EXPECT_EQ(MeshBytes(), states.back());
}

TEST_F(UndoTest, NewOperationDropsTheRedoList) {
    const std::string start = MeshBytes();
    MoveVertices(1.0f);
    ASSERT_TRUE(UndoMeshStep());
    EXPECT_EQ(RedoStepCount(), 1);
    ReplaceWithTriangles(5);
    EXPECT_EQ(RedoStepCount(), 0);
    EXPECT_FALSE(RedoMeshStep());
    // One undo reaches the start because the undone move is no longer in either list.
    ASSERT_TRUE(UndoMeshStep());
    EXPECT_EQ(MeshBytes(), start);
}

TEST_F(UndoTest, KeepsTheNewestStepsUpToTheLimit) {
    std::vector<std::string> states{MeshBytes()};
    // Eight operations more than the limit push the eight oldest steps out.
    for (int i = 0; i < kUndoStepLimit + 8; ++i) {
        MoveVertices(0.5f);
        states.push_back(MeshBytes());
    }
    EXPECT_EQ(UndoStepCount(), kUndoStepLimit);
    int undone = 0;
    while (UndoMeshStep()) ++undone;
    EXPECT_EQ(undone, kUndoStepLimit);
    // The list has kUndoStepLimit + 9 states, so this index is 8: the mesh after the eight
    // operations that can no longer be undone.
    EXPECT_EQ(MeshBytes(), states[states.size() - 1 - kUndoStepLimit]);
}

TEST_F(UndoTest, ChangesNestAndAChangeThatChangesNothingRecordsNoStep) {
    // An empty pair must not leave a step that would make an undo appear to do nothing.
    BeginMeshChange();
    EndMeshChange();
    EXPECT_EQ(UndoStepCount(), 0);

    const std::string start = MeshBytes();
    BeginMeshChange();   // a click ...
    BeginMeshChange();   // ... pressing a button that changes the mesh
    // Vertices are written directly, without RecordUndoStep or PrepareMesh, so the enclosing
    // change alone must notice the difference and record it.
    for (uint32_t i = 0; i < gMesh.vertexCount; ++i) gMesh.vertices[i].z += 0.125f;
    EndMeshChange();
    EXPECT_EQ(UndoStepCount(), 0);   // still open
    // Only the outermost end records, which turns both nested changes into one step that a single
    // undo takes back.
    EndMeshChange();
    EXPECT_EQ(UndoStepCount(), 1);
    EndMeshChange();                 // an end without a begin does nothing
    EXPECT_EQ(UndoStepCount(), 1);
    ASSERT_TRUE(UndoMeshStep());
    EXPECT_EQ(MeshBytes(), start);
}

}  // namespace
