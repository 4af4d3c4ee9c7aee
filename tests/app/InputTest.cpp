// Tests of the window procedure: keys, panel clicks, drags on the render area and editors, texture scrolling.
#include "tests/panel/PanelSession.h"
#include "mesh/MeshEdit.h"

#include <cstring>

namespace {

using WindowInput = PanelSession;

// Panel rows: "rotary" spans y 2..19, "mot. blur" 22..39 (column 1, x 2..84).
constexpr int kRotaryY = 10, kBlurY = 30, kColumn1X = 20;

// The panel image is checked without a DrawPanel call here, so the key itself must redraw it. An
// active button id of 0 means that the press has been dispatched and nothing is pending.
TEST_F(WindowInput, KeysPressTheirButtonAndRedrawThePanel) {
    Key(VirtualKey::F11);
    EXPECT_EQ(ButtonState(Button::RunStop), RunStop::Stop);
    EXPECT_TRUE(TextShownAt(gPanel.panelImage, kPanelWidth, 95, 202, "stop"));
    EXPECT_EQ(gControls.activeButtonId, 0);
}

TEST_F(WindowInput, UnknownKeyChangesNothing) {
    // Drawn before the snapshot, so that the image compared below is a finished panel.
    DrawPanel();
    // Copies a whole object as raw bytes, so that a change in any field shows without a comparison
    // operator for the struct. Both snapshots come from the same object, so padding does not
    // disturb the result.
    auto bytesOf = [](const auto& value) {
        std::vector<uint8_t> bytes(sizeof(value));
        std::memcpy(bytes.data(), &value, sizeof(value));
        return bytes;
    };
    const std::vector<uint8_t> controls = bytesOf(gControls), input = bytesOf(gInput);
    std::vector<uint32_t> panel(gPanel.panelImage, gPanel.panelImage + kPanelWidth * kPanelHeight);
    // Two characters and the code just past F12, none of which belongs to a command. Key down and
    // key up are both sent, as either could have an effect.
    for (uint16_t key : {uint16_t('Z'), uint16_t('0'), uint16_t(VirtualKey::F12 + 1)}) {
        Key(key);
        WindowProcedure(WindowMessage{Message::KeyUp, key, 0, 0});
    }
    EXPECT_EQ(controls, bytesOf(gControls));
    EXPECT_EQ(input, bytesOf(gInput));
    EXPECT_EQ(0, std::memcmp(panel.data(), gPanel.panelImage, panel.size() * 4));
    EXPECT_EQ(gView.zoom, 490.0f);
    WindowMessage queued;
    // An ignored key must not post a message either, such as the quit message of Escape.
    EXPECT_FALSE(PlatformPeekMessage(&queued));
}

TEST_F(WindowInput, EscapeAndDestroyPostTheQuitMessage) {
    const WindowMessage messages[] = {{Message::KeyDown, VirtualKey::Escape, 0, 0}, {Message::Destroy, 0, 0, 0}};
    for (const WindowMessage& message : messages) {
        WindowProcedure(message);
        WindowMessage queued{};
        ASSERT_TRUE(PlatformTakeMessage(&queued));
        EXPECT_EQ(queued.kind, Message::Quit);
        EXPECT_EQ(queued.key, 0);
        // The queue must be empty again: one Escape or one Destroy posts a single quit message.
        EXPECT_FALSE(PlatformTakeMessage(&queued));
    }
}

// A press only marks the entry, and the release over the same button advances its state and clears
// the mark. The table's end marker sits in that same pressed field, so clearing one entry too many
// would erase it and later walks over the table would not stop.
TEST_F(WindowInput, ClickOnAButtonHighlightsThenAdvancesIt) {
    DrawPanel();
    Send(Message::LeftDown, PanelX(kColumn1X), kBlurY);
    EXPECT_EQ(ButtonEntry(Button::MotionBlur).pressed, 1);
    EXPECT_EQ(ButtonState(Button::MotionBlur), OnOff::Off);
    EXPECT_EQ(ClientPixel(PanelX(4), 24), kPanelGreen);   // the inset outline is shown at once
    // The release is 40 pixels to the right and 5 lower, at x 60, y 35. That is still inside the
    // button's x 2..84 and y 22..39, so the exact point does not matter.
    Send(Message::LeftUp, PanelX(kColumn1X + 40), kBlurY + 5);
    EXPECT_EQ(ButtonState(Button::MotionBlur), OnOff::On);
    EXPECT_EQ(ButtonEntry(Button::MotionBlur).pressed, 0);
    EXPECT_EQ(gPanel.panelImage[24 * kPanelWidth + 4], 0u);   // the redraw drops the highlight
    EXPECT_TRUE(TextShownAt(gPanel.panelImage, kPanelWidth, 95, 22, "on  "));
    EXPECT_EQ(gControls.activeButtonId, 0);
    EXPECT_EQ(ButtonEntry(Button(kButtonCount + 1)).pressed, kTableEndMarker);   // the end marker survives
}

// A release acts only on a button that carries the press mark. Each part leaves the mark in a
// different situation: on another button, on none, or cleared by a release outside the panel.
TEST_F(WindowInput, PressAndReleaseOnDifferentButtonsActivateNeither) {
    Send(Message::LeftDown, PanelX(kColumn1X), kRotaryY);
    Send(Message::LeftUp, PanelX(kColumn1X), kBlurY);
    EXPECT_EQ(ButtonState(Button::Rotary), Rotary::Y);
    EXPECT_EQ(ButtonState(Button::MotionBlur), OnOff::Off);
    // A later press elsewhere, released over the first button, does not activate it either.
    Send(Message::LeftDown, 700, 500);
    Send(Message::LeftUp, PanelX(kColumn1X), kRotaryY);
    EXPECT_EQ(ButtonState(Button::Rotary), Rotary::Y);
    // Released outside the panel: the flag is cleared all the same.
    Send(Message::LeftDown, PanelX(kColumn1X), kRotaryY);
    Send(Message::LeftUp, PanelX(kColumn1X), 600);
    EXPECT_EQ(ButtonEntry(Button::Rotary).pressed, 0);
    // A release without a press of its own. It would advance the button if the release outside had
    // left the mark set.
    Send(Message::LeftUp, PanelX(kColumn1X), kRotaryY);
    EXPECT_EQ(ButtonState(Button::Rotary), Rotary::Y);
}

// The drag value is the pointer's offset from the press, taken as 16 bits and shifted right by two
// without sign extension. For -40 that is 0xFFD8 >> 2 = 0x3FF6, and for -5 it is 0xFFFB >> 2 =
// 0x3FFE. Positive offsets are plain quarters: 400 gives 100 and 7 gives 1.
TEST_F(WindowInput, CustomRotationDragKeepsSixteenBitQuarterOffsets) {
    SetButtonState(Button::Rotary, Rotary::Custom);
    struct Case { int dx, dy; uint16_t dragX, dragY; };
    const Case cases[] = {
        {-40, 0, 0x3FF6, 0},        // low byte 246: -10 steps
        {-1, -4, 0x3FFF, 0x3FFF},   // both 255
        {-5, 7, 0x3FFE, 1},
        {8, 400, 2, 100},
    };
    for (const Case& c : cases) {
        Send(Message::LeftDown, 700, 500);
        Send(Message::MouseMove, 700 + c.dx, 500 + c.dy);
        EXPECT_EQ(gInput.rotationDrag[0], c.dragX) << c.dx;
        EXPECT_EQ(gInput.rotationDrag[1], c.dragY) << c.dy;
        Send(Message::LeftUp, 700 + c.dx, 500 + c.dy);
        EXPECT_FALSE(gInput.rotationAnchorSet);
        // With the anchor cleared, a move far away must not be measured from the old press point.
        Send(Message::MouseMove, 100, 100);   // after the release the drag value stays
        EXPECT_EQ(gInput.rotationDrag[0], c.dragX);
    }
    // Without "cust" a press sets no anchor.
    SetButtonState(Button::Rotary, Rotary::X);
    Send(Message::LeftDown, 700, 500);
    EXPECT_FALSE(gInput.rotationAnchorSet);
}

// While the long pipe is being edited the left button does not turn the object, so the anchor
// belongs to the right button. The offsets are 12 / 4 = 3 and -8, which gives 0xFFF8 >> 2 =
// 0x3FFE.
TEST_F(WindowInput, LongPipeEditTurnsWithTheRightButton) {
    SetButtonState(Button::Rotary, Rotary::Custom);
    SetButtonState(Button::LongPipe, LongPipe::Edit);
    Send(Message::LeftDown, 700, 500);
    EXPECT_FALSE(gInput.rotationAnchorSet);
    Send(Message::RightDown, 700, 500);
    Send(Message::MouseMove, 712, 492);
    EXPECT_EQ(gInput.rotationDrag[0], 3);
    EXPECT_EQ(gInput.rotationDrag[1], 0x3FFE);
    Send(Message::LeftUp, 712, 492);
    EXPECT_TRUE(gInput.rotationAnchorSet);   // only the right release ends this drag
    Send(Message::RightUp, 712, 492);
    EXPECT_FALSE(gInput.rotationAnchorSet);
    EXPECT_FALSE(gInput.rightButtonHeld);
}

// Gives each texel a value of its own, so a moved texel tells where it came from. Column 197 of
// row 98 is 98 * 512 + 197 + 1 = 50374. The added 1 keeps the first texel from being zero.
uint32_t Pattern(int c, int r) { return uint32_t(r) * 512 + uint32_t(c) + 1; }

void FillTexturePattern() {
    for (int r = 0; r < kImageSize; ++r)
        for (int c = 0; c < kImageSize; ++c) gMaterial.textureImage[r * kImageSize + c] = Pattern(c, r);
}

TEST_F(WindowInput, RightDragMovesTheTexturePicture) {
    FillTexturePattern();
    Send(Message::RightDown, 700, 500);
    Send(Message::MouseMove, 703, 502);   // 3 right, 2 down
    // Points at the live texture, so the checks after the second move see the new contents.
    const uint32_t* t = gMaterial.textureImage;
    // Rows move first, then columns: the top 2 rows and left 3 columns are not reached by their move.
    EXPECT_EQ(t[0], Pattern(0, 0));
    // Row 1 and column 2 both lie in the strips that the move does not reach, so this texel keeps
    // its value. The next one is in row 1 but at column 3, so only the column move changes it, and
    // the one after that shows the row move alone.
    EXPECT_EQ(t[1 * 512 + 2], Pattern(2, 1));
    EXPECT_EQ(t[1 * 512 + 3], Pattern(0, 1));
    EXPECT_EQ(t[5 * 512 + 1], Pattern(1, 3));
    EXPECT_EQ(t[2 * 512 + 3], Pattern(0, 0));
    EXPECT_EQ(t[511 * 512 + 511], Pattern(508, 509));
    EXPECT_EQ(t[100 * 512 + 200], Pattern(197, 98));
    // The next move continues from the last pointer position; after the release nothing scrolls.
    Send(Message::MouseMove, 702, 502);
    // The second step is one pixel left, so column 200 takes what stood at column 201, which the
    // first move had filled from 201 - 3 = 198. Measured from the press point instead, the step
    // would have been 2 to the right.
    EXPECT_EQ(t[100 * 512 + 200], Pattern(198, 98));
    Send(Message::RightUp, 702, 502);
    Send(Message::MouseMove, 600, 400);
    EXPECT_EQ(t[100 * 512 + 200], Pattern(198, 98));
}

TEST_F(WindowInput, AreaCornerDragIsClampedInsideTheRenderArea) {
    Key('W');   // "set t.area" on
    ASSERT_EQ(ButtonState(Button::SetTriArea), OnOff::On);
    // The pick buffer is read as one 32-bit cell per pixel, with rows of renderWidth cells.
    uint32_t* cells = reinterpret_cast<uint32_t*>(gFrame.pickBuffer);
    const int w = gFrame.renderWidth, h = gFrame.renderHeight;
    struct Case { uint32_t cell; int corner, moveX, moveY; float x, y; };
    // The held corner follows the pointer but stays 6 pixels inside each edge. The move to (2, 31)
    // is picture point (1, 1) and ends at (6, 6). The last case moves to the press point itself
    // and shows an unclamped position.
    const Case cases[] = {
        {0x1234FFFD, 1, 2, 31, 6, 6},                              // only the low 16 bits name the corner
        {0x0000FFFC, 2, 5000, 5000, float(w - 6), float(h - 6)},
        {0x0000FFFC, 2, 301, 230, 300, 200},
    };
    for (const Case& c : cases) {
        // Both resets are needed: a corner moved by the case before would break the check that the
        // other corner is still at its start.
        ResetInputState();
        ResetMeshEdit(gFrame.renderWidth, gFrame.renderHeight);
        cells[200 * w + 300] = c.cell;
        // The picture starts at client (1, 30), which is why this press reads the cell at column
        // 300 of row 200.
        Send(Message::LeftDown, 301, 230);   // p = (300, 200)
        EXPECT_EQ(gInput.areaCornerHeld, c.corner);
        Send(Message::MouseMove, c.moveX, c.moveY);
        // Index of the corner that is not held. Corners are numbered from 1 but stored from 0, so
        // corner 1 gives index 1 and corner 2 gives index 0.
        const int other = 2 - c.corner;
        EXPECT_EQ(gMeshEdit.triangulationArea[c.corner - 1][0], c.x);
        EXPECT_EQ(gMeshEdit.triangulationArea[c.corner - 1][1], c.y);
        EXPECT_EQ(gMeshEdit.triangulationArea[other][0], other == 0 ? 7.0f : float(w - 7));
        Send(Message::LeftUp, c.moveX, c.moveY);
        EXPECT_EQ(gInput.areaCornerHeld, 0);
        Send(Message::MouseMove, 500, 500);
        EXPECT_EQ(gMeshEdit.triangulationArea[c.corner - 1][0], c.x);
    }
}

TEST_F(WindowInput, RenderAreaPressesStayOnThePicture) {
    SetButtonState(Button::SetTriArea, OnOff::On);
    const int w = gFrame.renderWidth, h = gFrame.renderHeight;
    uint32_t* cells = reinterpret_cast<uint32_t*>(gFrame.pickBuffer);
    // Each cell names corner 2, so whether a press takes hold depends on its position alone.
    for (int i = 0; i < w * h; ++i) cells[i] = 0xFFFC;
    struct Case { int x, y, held; };
    // The accepted range is x 1..w and y 30..h+29, both ends included. This matches picture
    // columns 0..w-1 and rows 0..h-1, so a press one pixel further out must not read the pick
    // buffer.
    const Case cases[] = {{0, 500, 0}, {1, 500, 2}, {w, 500, 2}, {w + 1, 500, 0},
                          {1, 29, 0},  {1, 30, 2},  {1, h + 29, 2}, {1, h + 30, 0}};
    for (const Case& c : cases) {
        // No release is sent between the cases, so the held corner is cleared by hand.
        gInput.areaCornerHeld = 0;
        Send(Message::LeftDown, c.x, c.y);
        EXPECT_EQ(gInput.areaCornerHeld, c.held) << c.x << ", " << c.y;
    }
    // Without an edit view the picture takes no press.
    SetButtonState(Button::SetTriArea, OnOff::Off);
    gInput.areaCornerHeld = 0;
    Send(Message::LeftDown, 10, 500);
    EXPECT_EQ(gInput.areaCornerHeld, 0);
}

TEST_F(WindowInput, CornerOneEndsThePressCornerTwoGoesOn) {
    SetButtonState(Button::SetTriArea, OnOff::On);
    // A revolved object has segments to turn, so a press that is not used up by corner 1 also
    // starts a segment drag.
    SetButtonState(Button::CurrentObject, ObjectSource::Revolved);
    uint32_t* cells = reinterpret_cast<uint32_t*>(gFrame.pickBuffer);
    const int w = gFrame.renderWidth;
    struct Case { uint32_t cell; bool segmentDrag; };
    // Corner 1 ends the handling of the press. Corner 2 and an empty cell both let it go on to the
    // segment drag.
    for (const Case& c : {Case{0xFFFD, false}, Case{0xFFFC, true}, Case{0, true}}) {
        ResetInputState();
        cells[200 * w + 300] = c.cell;
        Send(Message::LeftDown, 301, 230);
        EXPECT_EQ(gInput.segmentDragActive, c.segmentDrag) << std::hex << c.cell;
    }
}

TEST_F(WindowInput, NextModelHandlesMoveWithoutTheActionDispatch) {
    SetButtonState(Button::NextModelEdit, OnOff::On);
    // shownX, shownY: a pixel of the moved handle in the redrawn editor, shown at once.
    struct Case { uint32_t id; int ex, ey; uint16_t posX, posY, depth; int16_t scale; int shownX, shownY; uint32_t colour; };
    // Handle 1 sets the position from both coordinates, handle 2 the depth and handle 3 the scale,
    // each of those two from the pointer's row. Fields that the handle does not own keep the 200
    // that ResetPipeline gives them.
    const Case cases[] = {
        {1, 120, 130, 120, 130, 200, 200, 115, 130, 0x00FFFF},
        {2, 7, 333, 200, 200, 333, 200, 2, 333, 0xFF00FF},
        {3, 390, 17, 200, 200, 200, 17, 387, 17, 0xFFFF00},
        // Pulled outside the editor: kept within 0..399 instead of wrapping through 16 bits.
        {1, 450, -30, 399, 0, 200, 200, 394, 5, 0x00FFFF},
        {2, -20, 420, 200, 200, 399, 200, 2, 395, 0xFF00FF},
        {3, 390, -1, 200, 200, 200, 0, 387, 5, 0xFFFF00},
    };
    for (const Case& c : cases) {
        ResetPipeline();
        ResetInputState();
        for (uint32_t& p : gPanel.editorImage) p = 0xFF1F1F1F;
        // A handle is found by the number in the top byte of the editor pixel under the pointer,
        // with the colour in the lower 24 bits. The 0xFF of the background stands for no handle.
        gPanel.editorImage[60 * kEditorWidth + 50] = (c.id << 24) | 0x00ABCDEF;
        Send(Message::LeftDown, EditorX(50), EditorY(60));
        EXPECT_EQ(gInput.nextModelHandle, int(c.id));

        // A planted button id shows whether the move runs the action dispatch. If it did, the zoom
        // would leave 490 or the id would be used up.
        gControls.activeButtonId = uint16_t(Button::ZoomIn);
        Send(Message::MouseMove, EditorX(c.ex), EditorY(c.ey));
        EXPECT_EQ(gPipeline.nextModelPosition[0], c.posX);
        EXPECT_EQ(gPipeline.nextModelPosition[1], c.posY);
        EXPECT_EQ(gPipeline.nextModelDepth, c.depth);
        EXPECT_EQ(gPipeline.nextModelScale, c.scale);
        EXPECT_EQ(gControls.activeButtonId, uint16_t(Button::ZoomIn));   // not dispatched by this message
        EXPECT_EQ(gView.zoom, 490.0f);
        EXPECT_EQ(ClientPixel(EditorX(c.shownX), EditorY(c.shownY)), c.colour);   // redrawn and shown at once
        EXPECT_EQ(gPanel.editorImage[c.shownY * kEditorWidth + c.shownX] >> 24, c.id);
        // Taken back before the release, so that the planted ZoomIn is not still pending when the
        // next message arrives.
        gControls.activeButtonId = 0;

        Send(Message::LeftUp, EditorX(c.ex), EditorY(c.ey));
        EXPECT_EQ(gInput.nextModelHandle, 0);
    }
    // With "NextM edit" off no handle is taken.
    SetButtonState(Button::NextModelEdit, OnOff::Off);
    Send(Message::LeftDown, EditorX(50), EditorY(60));
    EXPECT_EQ(gInput.nextModelHandle, 0);
}

TEST_F(WindowInput, ProfilePointFollowsThePointerInsideTheEditor) {
    SetButtonState(Button::CurrentObject, ObjectSource::Pipe);
    for (uint32_t& p : gPanel.editorImage) p = 0xFF1F1F1F;
    // Plants profile point 5 on one single pixel, so the press one column to the right meets the
    // background.
    gPanel.editorImage[60 * kEditorWidth + 50] = (5u << 24) | 0x00FF0000;
    Send(Message::LeftDown, EditorX(51), EditorY(60));   // background: nothing held
    // No held point is -1 here, not 0, because 0 is a valid point index.
    EXPECT_EQ(gInput.profilePointHeld, -1);
    Send(Message::LeftDown, EditorX(50), EditorY(60));
    ASSERT_EQ(gInput.profilePointHeld, 5);
    // The press that takes a point must not start a segment drag too, although a pipe has
    // segments. One move would otherwise change both.
    EXPECT_FALSE(gInput.segmentDragActive);

    // The two directions differ: a row below the editor is clamped to 399 and still followed,
    // while a column left of it makes the whole move be ignored.
    Send(Message::MouseMove, EditorX(300), EditorY(470));   // below the editor: kept at row 399
    EXPECT_EQ(gProfile.points[5][0], 300);
    EXPECT_EQ(gProfile.points[5][1], 399);
    Send(Message::MouseMove, EditorX(-1), EditorY(10));     // left of the editor: not followed
    EXPECT_EQ(gProfile.points[5][0], 300);
    Send(Message::LeftUp, EditorX(10), EditorY(10));
    EXPECT_EQ(gInput.profilePointHeld, -1);
    Send(Message::MouseMove, EditorX(20), EditorY(20));
    EXPECT_EQ(gProfile.points[5][0], 300);
}

TEST_F(WindowInput, SegmentDragSetsTheCurrentSegmentsAngles) {
    SetButtonState(Button::CurrentObject, ObjectSource::RevolvedPipe);
    // Segment 1 is chosen instead of 0, so the check on segment 0 below can show that the drag
    // writes to the current segment alone.
    gProfile.currentSegment = 1;
    Send(Message::LeftDown, 700, 500);   // outside the editor
    ASSERT_TRUE(gInput.segmentDragActive);
    Send(Message::MouseMove, 300, 50);
    // The angles are kept modulo 256 and come from the pointer's position, not from the distance
    // dragged: 300 - 256 = 44, and 50 - 100 = -50, which wraps to 206.
    EXPECT_EQ(gProfile.segmentParameters[1][0], 44);    // 300 mod 256
    EXPECT_EQ(gProfile.segmentParameters[1][1], 206);   // (50 - 100) mod 256
    EXPECT_EQ(gProfile.segmentParameters[0][0], 0);
    Send(Message::LeftUp, 300, 50);
    EXPECT_FALSE(gInput.segmentDragActive);

    SetButtonState(Button::CurrentObject, ObjectSource::File);   // no profile object: no segment drag
    Send(Message::LeftDown, 700, 500);
    EXPECT_FALSE(gInput.segmentDragActive);
}

TEST_F(WindowInput, MergeKeyCountsTheNextModelAndNeverDropsMoreFacesThanItBrought) {
    struct Case { int faces; int triangles; };
    // A merge leaves out up to four of the new faces. With six the count is 4 + 6 - 4 = 6, and
    // with two it is 4 + 2 - 2 = 4, so the tetrahedron's own four faces are never cut.
    const Case cases[] = {{6, 4 + 6 - 4}, {2, 4}};   // a file of fewer than four faces drops only its own
    for (const Case& c : cases) {
        // Each case starts from a fresh tetrahedron, because merging into the last result would
        // add up the counts.
        ResetMesh();
        ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
        std::vector<Triangle> faces(c.faces, Triangle{0, 1, 2});
        // The dialog's answer has to be queued before the key is pressed, as the key handler asks
        // for the file name at once.
        AnswerDialogWith(Build3dsFile({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, faces), "input_merge.3ds");
        Key('M');
        EXPECT_EQ(gMesh.vertexCount, 7);
        EXPECT_EQ(gMesh.triangleCount, c.triangles) << c.faces;
        EXPECT_EQ(gMesh.nextModelVertexCount, 3);
        ASSERT_NE(gMesh.edges, nullptr);
    }
}

TEST_F(WindowInput, ReplaceKeyLoadsTheObjectAndACancelledDialogKeepsIt) {
    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    // The second argument marks the answer as cancelled, so the empty path must not be opened.
    PlatformQueueDialogAnswer("", true);
    Key('N');
    EXPECT_EQ(gMesh.vertexCount, 4);
    AnswerDialogWith(Build3dsFile({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 2}}, {{0, 1, 2}, {1, 3, 2}}),
                     "input_replace.3ds");
    Key('N');
    EXPECT_EQ(gMesh.vertexCount, 5);
    EXPECT_EQ(gMesh.triangleCount, 2);
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    // Two triangles that share the edge 1-2 have 3 + 3 - 1 = 5 edges. The fifth vertex belongs to
    // no face and adds none.
    EXPECT_EQ(gMesh.edgeCount, 5u);   // PrepareMesh ran
}

TEST_F(WindowInput, ObjectKeysIgnoreACancelledDialogAndAMissingFile) {
    ASSERT_TRUE(LoadObjectFromBytes(TetrahedronFile()));
    PrepareMesh();
    const std::vector<uint8_t> retained = gObjectFile.retainedFile;
    testing::internal::CaptureStderr();
    // Both keys meet both refusals in turn. The object must survive all four attempts, since
    // nothing is reloaded in between.
    for (uint16_t key : {uint16_t('M'), uint16_t('N')}) {
        PlatformQueueDialogAnswer("", true);
        Key(key);
        PlatformQueueDialogAnswer(::testing::TempDir() + "input_missing.3ds", false);
        Key(key);
        EXPECT_EQ(gMesh.vertexCount, 4);
        EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");   // keys M and N fail silently
    EXPECT_EQ(gObjectFile.retainedFile, retained);
}

TEST_F(WindowInput, RawTextureKeyReportsARefusedFileButNotACancel) {
    // Filled with a value that does not occur in the raw file, so the checks below can pass only
    // if the texture was really read.
    for (uint32_t& texel : gMaterial.textureImage) texel = 0x00ABCDEF;
    std::vector<uint8_t> raw(512 * 512 * 3, 0x11);
    raw[0] = 0x10; raw[1] = 0x20; raw[2] = 0x30;
    testing::internal::CaptureStderr();
    AnswerDialogWith(raw, "input_texture.raw");
    Key('X');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gMaterial.textureImage[0], 0x00302010u);
    EXPECT_EQ(gMaterial.textureImage[1], 0x00111111u);

    struct Case { const char* name; bool cancel; std::vector<uint8_t> bytes; bool reported; };
    // An empty byte list without cancel stands for a file that does not exist. The short file has
    // 786431 bytes, one less than needed, to test the exact limit.
    const Case cases[] = {
        {"cancelled", true, {}, false},
        {"one byte short", false, std::vector<uint8_t>(512 * 512 * 3 - 1, 0x22), true},
        {"missing", false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cancel) PlatformQueueDialogAnswer("", true);
        else if (c.bytes.empty()) PlatformQueueDialogAnswer(::testing::TempDir() + "input_missing.raw", false);
        else AnswerDialogWith(c.bytes, "input_short.raw");
        testing::internal::CaptureStderr();
        Key('X');
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.reported ? "Not an RAW 512X512 file or read error.\n" : "");
        // The texel from the good load must still be there. A loader that copied bytes before
        // checking the length would leave 0x22 in it.
        EXPECT_EQ(gMaterial.textureImage[0], 0x00302010u);
    }
}

}  // namespace
