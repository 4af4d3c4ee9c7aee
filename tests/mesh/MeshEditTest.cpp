// Picking and dragging of vertices, faces and edges through the PickBuffer, the mesh handles, and
// the edit states' share of the PickBuffer (area corners, the long pipe's view).
#include "../panel/PanelSession.h"

#include <cmath>

#include "mesh/MeshEdit.h"
#include "pipeline/EditViews.h"
#include "pipeline/Overlays.h"
#include "shapes/LongPipe.h"

namespace {

constexpr uint16_t kKeyP = 0x50, kKeyV = 0x56;

// With zoom 200 and all angles 0 a vertex (x, y, z) is drawn at (760 + 200 x, 490 + 200 y): the
// render area of a 1920 x 1080 display is 1520 x 980.
class MeshEditing : public PanelSession {
protected:
    void SetUp() override {
        PanelSession::SetUp();
        SetButtonState(Button::RunStop, RunStop::Stop);
        gView.zoom = 200.0f;
        // Two triangles sharing the edge (1, 2); screen corners (760, 490), (860, 490), (760, 590), (860, 590).
        SetMesh({{0, 0, 0}, {0.5f, 0, 0.25f}, {0, 0.5f, 0}, {0.5f, 0.5f, -0.25f}}, {{0, 1, 2}, {1, 3, 2}});
    }
    static void SetMesh(const std::vector<Vec3f>& vertices, const std::vector<Triangle>& triangles) {
        ResetMesh();
        gMesh.vertexCount = uint16_t(vertices.size());
        gMesh.triangleCount = uint16_t(triangles.size());
        AllocateMeshArrays(MeshScope::All);
        std::memcpy(gMesh.vertices, vertices.data(), vertices.size() * sizeof(Vec3f));
        std::memcpy(gMesh.triangles, triangles.data(), triangles.size() * sizeof(Triangle));
        BuildEdgeList();
        GenerateTextureCoordinates();
    }
    // One pass of the main loop: the frame (or the long pipe's view) and the edit handles.
    static void Frame() { ASSERT_TRUE(MainLoopIteration()); }
    // Client position of a render-area pixel (presses and releases read render x = client x - 1).
    static void Down(int x, int y) { Send(Message::LeftDown, x + 1, y + kRenderTop); }
    static void Move(int x, int y) { Send(Message::MouseMove, x + 1, y + kRenderTop); }
    static void Up(int x, int y) { Send(Message::LeftUp, x + 1, y + kRenderTop); }
    static std::vector<Vec3f> Vertices() { return {gMesh.vertices, gMesh.vertices + gMesh.vertexCount}; }
    static uint16_t Cell16(int x, int y, int words, int word) {
        return reinterpret_cast<uint16_t*>(gFrame.pickBuffer)[(size_t(y) * gFrame.renderWidth + x) * words + word];
    }
};

void ExpectNear(const Vec3f& a, const Vec3f& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-6f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-6f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-6f) << what;
}

// A drag of (+20, -10) pixels with zoom 200 moves every vertex of the element by (0.1, -0.05, 0)
// in object space and no other vertex.
TEST_F(MeshEditing, DraggingAVertexEdgeOrFaceMovesExactlyItsVertices) {
    struct Case { int mode; int x, y; std::vector<uint16_t> moved; };
    const Case cases[] = {
        {EditMesh::Vertex, 860, 490, {1}},
        {EditMesh::Edge, 860, 540, {1, 3}},
        {EditMesh::Edge, 810, 540, {2, 1}},      // shared edge: the later triangle's (2, 1) stays
        {EditMesh::Face, 793, 523, {0, 1, 2}},   // a face may include vertex 0
        {EditMesh::Face, 827, 557, {1, 3, 2}},
    };
    for (const Case& c : cases) {
        SetUp();
        SetButtonState(Button::EditMesh, c.mode);
        const std::vector<Vec3f> before = Vertices();
        const TexCoord texBefore = gMesh.texCoords[c.moved[0]];
        Frame();
        Down(c.x, c.y);
        ASSERT_TRUE(ElementSelected()) << c.mode << " at " << c.x << ", " << c.y;
        ASSERT_EQ(gMeshEdit.dragVertexCount, int(c.moved.size()));
        for (size_t i = 0; i < c.moved.size(); ++i) EXPECT_EQ(gMeshEdit.dragVertices[i], c.moved[i]);
        Move(c.x + 20, c.y - 10);
        Frame();
        Up(c.x + 20, c.y - 10);
        EXPECT_FALSE(ElementSelected());
        EXPECT_EQ(gMeshEdit.editDragStart[0], 0);
        for (uint16_t v = 0; v < gMesh.vertexCount; ++v) {
            const bool moved = std::find(c.moved.begin(), c.moved.end(), v) != c.moved.end();
            const Vec3f want = moved ? Vec3f{before[v].x + 0.1f, before[v].y - 0.05f, before[v].z} : before[v];
            ExpectNear(gMesh.vertices[v], want, moved ? "moved" : "kept");
        }
        // Texture coordinates follow at once (plane xy mapping); normals wait for PrepareMesh.
        EXPECT_NE(gMesh.texCoords[c.moved[0]].u, texBefore.u);
        EXPECT_EQ(gMesh.vertexNormals[c.moved[0]].z, 0.0f);
        EXPECT_EQ(gMesh.faceNormals[0].z, 0.0f);
    }
}

TEST_F(MeshEditing, ReleaseOverAnEmptyCellOrOutsideThePictureLeavesTheObject) {
    SetButtonState(Button::EditMesh, EditMesh::Vertex);
    const std::vector<Vec3f> before = Vertices();
    const int w = gFrame.renderWidth;
    // The handle follows the pointer to (1200, 870); the release comes elsewhere: on background,
    // on the mode-name strip (y < 0), on the panel (x >= W), left of the picture (x = -1). The
    // points just before the first cell would read in front of the PickBuffer.
    const struct { int x, y; } releases[] = {{1100, 800}, {860, -20}, {w + 80, 100}, {-1, 490}, {w, 490}, {-1, 0}, {0, -1}};
    for (const auto& r : releases) {
        Frame();
        Down(860, 490);
        ASSERT_TRUE(ElementSelected());
        Move(1200, 870);
        Frame();
        ASSERT_EQ(Cell16(1200, 870, 1, 0), 1);
        ASSERT_EQ(Cell16(860, 490, 1, 0), 0) << "the handle's old place is cleared each frame";
        Up(r.x, r.y);
        EXPECT_FALSE(ElementSelected());
        for (uint16_t v = 0; v < gMesh.vertexCount; ++v) ExpectNear(gMesh.vertices[v], before[v], "unchanged");
    }
    // The preview drops back at the next frame.
    Frame();
    EXPECT_EQ(gMesh.viewVertices[1].x, 860.0f);
}

TEST_F(MeshEditing, EmptyOrStaleCellsTakeNothing) {
    SetButtonState(Button::EditMesh, EditMesh::Vertex);
    Frame();
    Down(760, 490);   // vertex 0's handle carries 0: empty
    EXPECT_FALSE(ElementSelected());
    Up(760, 490);
    Down(300, 300);   // background
    EXPECT_FALSE(ElementSelected());
    Up(300, 300);
    // An identifier left from a bigger mesh names no vertex of this one.
    reinterpret_cast<uint16_t*>(gFrame.pickBuffer)[300 * gFrame.renderWidth + 300] = 4;
    Down(300, 300);
    EXPECT_FALSE(ElementSelected());
    Up(300, 300);
    SetButtonState(Button::EditMesh, EditMesh::Face);
    uint16_t* face = reinterpret_cast<uint16_t*>(gFrame.pickBuffer) + (300 * size_t(gFrame.renderWidth) + 300) * 3;
    face[0] = 1, face[1] = 2, face[2] = 9;
    Down(300, 300);
    EXPECT_FALSE(ElementSelected());
    Up(300, 300);
    // "edit mesh." off: a press reads nothing at all.
    SetButtonState(Button::EditMesh, EditMesh::Off);
    face[0] = 1, face[1] = 2, face[2] = 3;
    Down(300, 300);
    EXPECT_FALSE(ElementSelected());
}

// Press, move and release all read x - 1: a first move to the press position is no offset, and
// the drag point is kept 6 pixels inside the render area.
TEST_F(MeshEditing, DragPointsShareOnePixelRuleAndAreClamped) {
    SetButtonState(Button::EditMesh, EditMesh::Vertex);
    Frame();
    Down(860, 490);
    ASSERT_TRUE(ElementSelected());
    EXPECT_EQ(gMeshEdit.editDragStart[0], 860);
    EXPECT_EQ(gMeshEdit.editDragStart[1], 490);
    Move(860, 490);
    EXPECT_EQ(gMeshEdit.editDragCurrent[0], 860);
    EXPECT_EQ(gMeshEdit.editDragCurrent[1], 490);
    Frame();
    EXPECT_EQ(gMesh.viewVertices[1].x, 860.0f);
    Move(5000, -5000);
    EXPECT_EQ(gMeshEdit.editDragCurrent[0], gFrame.renderWidth - 6);
    EXPECT_EQ(gMeshEdit.editDragCurrent[1], 6);
    Frame();
    EXPECT_EQ(gMesh.viewVertices[1].x, float(gFrame.renderWidth - 6));
    EXPECT_EQ(gMesh.viewVertices[1].y, 6.0f);
}

TEST_F(MeshEditing, HandlesAreDrawnOnlyInsideTheirMargins) {
    const int w = gFrame.renderWidth, h = gFrame.renderHeight;
    struct Case { int mode; float x, y; bool drawn; };
    // Vertex handles need 4 < x < W - 4, edge handles 5 < x < W - 4; a face handle sits at the
    // centre of its three corners.
    const Case cases[] = {
        {EditMesh::Vertex, 5, 300, true},       {EditMesh::Vertex, 4, 300, false},
        {EditMesh::Vertex, float(w - 5), 300, true}, {EditMesh::Vertex, float(w - 4), 300, false},
        {EditMesh::Vertex, 300, float(h - 5), true}, {EditMesh::Vertex, 300, 4.4f, false},
        {EditMesh::Edge, 5, 300, false},        {EditMesh::Edge, 6, 300, true},
        {EditMesh::Face, 5, 300, true},         {EditMesh::Face, -100, 300, false},
    };
    SetMesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
    for (const Case& c : cases) {
        SetButtonState(Button::EditMesh, c.mode);
        for (int v = 0; v < 3; ++v) gMesh.viewVertices[v] = Vec3f{c.x, c.y, 0};
        FillCells(gFrame.screenBuffer, uint32_t(w * h), 0);
        ClearPickBuffer();
        DrawMeshHandles();
        int yellow = 0;
        for (int i = 0; i < w * h; ++i) yellow += gFrame.screenBuffer[i] == 0x00FFFF00;
        int ids = 0;
        for (size_t i = 0; i < size_t(w) * h * 6; ++i) ids += gFrame.pickBuffer[i] != 0;
        EXPECT_EQ(yellow, c.drawn ? 36 : 0) << c.mode << " at " << c.x << ", " << c.y;
        if (!c.drawn) {
            EXPECT_EQ(ids, 0);
        }
    }
    // The face layout: three 16-bit indices per pixel over the handle's 36 pixels.
    SetButtonState(Button::EditMesh, EditMesh::Face);
    gMesh.triangles[0] = Triangle{2, 0, 1};
    gMesh.viewVertices[0] = Vec3f{100, 100, 0};
    gMesh.viewVertices[1] = Vec3f{130, 100, 0};
    gMesh.viewVertices[2] = Vec3f{100, 130, 0};
    ClearPickBuffer();
    DrawMeshHandles();
    const uint16_t corners[3] = {2, 0, 1};
    for (int word = 0; word < 3; ++word) {
        EXPECT_EQ(Cell16(107, 107, 3, word), corners[word]);   // centre (110, 110): 107 .. 112
        EXPECT_EQ(Cell16(112, 112, 3, word), corners[word]);
        EXPECT_EQ(Cell16(113, 110, 3, word), 0);
    }
}

// The frame's area corners go into a cleared PickBuffer: a corner dragged away is no longer taken
// where it was.
TEST_F(MeshEditing, AreaCornerDraggedAwayCannotBeTakenAtItsOldPlace) {
    SetButtonState(Button::SetTriArea, OnOff::On);
    const int cx = gFrame.renderWidth - 7, cy = gFrame.renderHeight - 7;
    Frame();
    Down(cx, cy);
    ASSERT_EQ(gInput.areaCornerHeld, 2);
    Move(500, 400);
    Up(500, 400);
    Frame();
    EXPECT_EQ(gMeshEdit.triangulationArea[1][0], 500.0f);
    Down(cx, cy);
    EXPECT_EQ(gInput.areaCornerHeld, 0);
    Up(cx, cy);
    Down(500, 400);
    EXPECT_EQ(gInput.areaCornerHeld, 2);
}

// With both edit states on, the long pipe's view is the one shown and its control-point handles
// keep the PickBuffer; a press takes a control point, not a mesh vertex.
TEST_F(MeshEditing, LongPipeHandlesWinOverMeshHandles) {
    SetButtonState(Button::EditMesh, EditMesh::Vertex);
    Key(kKeyP);   // "Long pipe" "edit": the circle of 25 points is fitted
    ASSERT_EQ(ButtonState(Button::LongPipe), LongPipe::Edit);
    Frame();
    const int px = RoundNearest(gLongPipe.screenPoints[1].x), py = RoundNearest(gLongPipe.screenPoints[1].y);
    EXPECT_EQ(Cell16(px, py, 1, 0), 1);
    EXPECT_EQ(Cell16(860, 490, 1, 0), 0) << "no mesh vertex handle";
    EXPECT_NE(gFrame.screenBuffer[490 * gFrame.renderWidth + 860], 0x00FFFF00u);
    Down(px, py);
    ASSERT_TRUE(ElementSelected());
    EXPECT_EQ(gMeshEdit.dragVertices[0], 1);
    const std::vector<Vec3f> before = Vertices();
    Move(px - 30, py + 20);
    Frame();
    Up(px - 30, py + 20);
    for (uint16_t v = 0; v < gMesh.vertexCount; ++v) ExpectNear(gMesh.vertices[v], before[v], "mesh unchanged");
    EXPECT_NEAR(gLongPipe.screenPoints[1].x, float(px) - 30.0f, 1.0f);
}

// A drag belongs to what it was pressed on: when the long pipe's edit view is entered or left
// while the button is held, the other view does not show the offset on its element of the same
// index, and the release writes nothing.
TEST_F(MeshEditing, DragStaysWithTheViewItWasPressedIn) {
    SetButtonState(Button::EditMesh, EditMesh::Vertex);
    Frame();
    Down(860, 490);   // mesh vertex 1
    ASSERT_TRUE(ElementSelected());
    Key(kKeyP);       // "Long pipe" "edit" with the button still held
    Frame();
    const Vec3f shown = gLongPipe.screenPoints[1];
    const Vec3f controlBefore = gLongPipe.controlPoints[1];
    Move(900, 300);
    Frame();
    EXPECT_EQ(gLongPipe.screenPoints[1].x, shown.x) << "control point 1 does not follow a mesh drag";
    EXPECT_EQ(gLongPipe.screenPoints[1].y, shown.y);
    Up(RoundNearest(shown.x), RoundNearest(shown.y));
    EXPECT_FALSE(ElementSelected());
    EXPECT_EQ(gLongPipe.controlPoints[1].x, controlBefore.x);
    EXPECT_EQ(gLongPipe.controlPoints[1].y, controlBefore.y);

    // The other way: a control point taken in the edit view, then "calc" builds the tube.
    Frame();
    const int px = RoundNearest(gLongPipe.screenPoints[2].x), py = RoundNearest(gLongPipe.screenPoints[2].y);
    Down(px, py);
    ASSERT_TRUE(ElementSelected());
    Key(kKeyP);   // "calc": the tube replaces the mesh, "edit mesh." "vert" draws its handles
    ASSERT_EQ(ButtonState(Button::LongPipe), LongPipe::Calc);
    Frame();
    const Vec3f tubeShown = gMesh.viewVertices[2];
    const std::vector<Vec3f> tube = Vertices();
    Move(px + 40, py + 40);
    Frame();
    EXPECT_EQ(gMesh.viewVertices[2].x, tubeShown.x) << "tube vertex 2 does not follow a control-point drag";
    EXPECT_EQ(gMesh.viewVertices[2].y, tubeShown.y);
    Up(RoundNearest(tubeShown.x), RoundNearest(tubeShown.y));
    for (uint16_t v = 0; v < gMesh.vertexCount; ++v) {
        ASSERT_EQ(gMesh.vertices[v].x, tube[v].x) << v;
        ASSERT_EQ(gMesh.vertices[v].y, tube[v].y) << v;
        ASSERT_EQ(gMesh.vertices[v].z, tube[v].z) << v;
    }
}

// In "edit" the frame does not run, so its projection matrix is left from an older frame: the
// drag is mapped back with the matrix the edit view drew with.
TEST_F(MeshEditing, ControlPointDragUsesTheEditViewsMatrix) {
    gView.angleY = 40;
    RenderFrame();   // the frame's matrix turns about y
    Key(kKeyP);
    Frame();         // the edit view forces the drag rule: all angles 0 with no drag yet
    EXPECT_EQ(gView.angleY, 0);
    Frame();
    const Vec3f before = gLongPipe.controlPoints[2];
    const int px = RoundNearest(gLongPipe.screenPoints[2].x), py = RoundNearest(gLongPipe.screenPoints[2].y);
    Down(px, py);
    ASSERT_TRUE(ElementSelected());
    Move(px + 30, py + 20);
    Frame();
    Up(px + 30, py + 20);
    const Vec3f after = gLongPipe.controlPoints[2];
    EXPECT_NEAR(after.x - before.x, 30.0f / 200.0f, 1e-5f);
    EXPECT_NEAR(after.y - before.y, 20.0f / 200.0f, 1e-5f);
    EXPECT_NEAR(after.z, before.z, 1e-6f);
}

}  // namespace
