// Render-area geometry, FillCells, the script parser and the main loop's rotation and message rules.
#include <gtest/gtest.h>

#include <vector>

#include "app/App.h"
#include "app/Input.h"
#include "app/Script.h"
#include "app/platform/Platform.h"
#include "base/Base.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

TEST(AppGeometry, SizesFollowTheDisplay) {
    // Screen width is the display width rounded down to an even number, so 1281 becomes 1280. The
    // render area loses 400 columns and 100 rows, and its width is then rounded down to a multiple
    // of 4: 1366 - 400 = 966 becomes 964, while 1920 - 400 = 1520 stays. The last row is the
    // smallest result here, a 4 x 4 render area.
    struct Case { int dw, dh, sw, sh, w, h; } cases[] = {
        {1920, 1080, 1920, 1080, 1520, 980},
        {1366, 768, 1366, 768, 964, 668},
        {1281, 1024, 1280, 1024, 880, 924},
        {404, 104, 404, 104, 4, 4},
    };
    for (const Case& c : cases) {
        InitFrameBuffers(c.dw, c.dh);
        EXPECT_EQ(gFrame.screenWidth, c.sw);
        EXPECT_EQ(gFrame.screenHeight, c.sh);
        EXPECT_EQ(gFrame.renderWidth, c.w) << c.dw;
        EXPECT_EQ(gFrame.renderHeight, c.h) << c.dh;
        EXPECT_EQ(gFrame.centreX, c.w / 2);
        EXPECT_EQ(gFrame.centreY, c.h / 2);
        // The limits are signed: the 4 x 4 case expects 4 - 6 = -2 on both axes.
        EXPECT_EQ(gFrame.clampMax[0], c.w - 6);
        EXPECT_EQ(gFrame.clampMax[1], c.h - 6);
        // The panel and the curve editor hang from the right edge: x = screen width - 400, editor y = height - 500.
        EXPECT_EQ(gFrame.panelLeft, c.sw - 400);
        // Measured from the screen width, not from the rounded render width, so at 1366 the editor
        // starts at 966 although the render area ends at 964.
        EXPECT_EQ(gFrame.editorLeft, c.sw - 400);
        // This goes negative on a low screen: height 104 gives -396.
        EXPECT_EQ(gFrame.editorTop, c.sh - 500);
    }
    FreeFrameBuffers();
}

// The mesh and the frame only count their failed allocations; the window procedure shows
// "Memory fail." once for each at the end of the message and then forgets them.
TEST(AppFailures, ReportedAllocationFailuresAreShownOnceEachAtTheEndOfTheMessage) {
    ASSERT_TRUE(PlatformInit(true));
    InitFrameBuffers(1366, 768);
    ResetAllSubsystems();
    // Mesh failures are a count and the pipeline's is a single flag, so 2 + 1 makes the three
    // lines expected below.
    gMesh.failedAllocations = 2;
    gPipeline.memoryFailPending = true;
    const WindowMessage release{Message::KeyUp, 'A', 0, 0};
    testing::internal::CaptureStderr();
    WindowProcedure(release);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory fail.\nMemory fail.\nMemory fail.\n");
    EXPECT_EQ(gMesh.failedAllocations, 0u);
    EXPECT_FALSE(gPipeline.memoryFailPending);
    // The same message again must print nothing, which shows that the first call consumed the
    // reports.
    testing::internal::CaptureStderr();
    WindowProcedure(release);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ResetMesh();
    FreeFrameBuffers();
}

TEST(AppFillCells, WritesEveryCellForAnyCount) {
    // The counts sit on both sides of 16 and include zero, less than one group of 16 (15), and two
    // groups with a remainder (35 = 2 * 16 + 3).
    for (uint32_t count : {0u, 1u, 15u, 16u, 17u, 35u, 651240u}) {
        // The eight spare cells cover both the alignment shift, at most three 4-byte cells, and
        // the sentinel read at start[count], which therefore stays inside the vector even for
        // count 0.
        std::vector<uint32_t> cells(count + 8, 0xAAAAAAAA);
        // Keep the start on the 16-byte grid, as for the frame buffers.
        uint32_t* start = cells.data();
        while (reinterpret_cast<uintptr_t>(start) % 16) ++start;
        FillCells(start, count, 0x12345678);
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(start[i], 0x12345678u) << count << " " << i;
        EXPECT_EQ(start[count], 0xAAAAAAAAu) << "wrote past the end for " << count;
    }
}

TEST(AppScript, ParsesEveryLineKind) {
    std::vector<ScriptItem> items;
    int bad = 0;
    // Eleven lines give nine items, because the comment line and the empty line produce none. A
    // trailing comment is dropped after a key name, while paths keep their inner spaces.
    ASSERT_TRUE(ParseScript("# comment\n\nkey F12\nkey KP_Add  # trailing\ndown 3 4\nrup -1 7\n"
                            "wait 5\nshot a b.png\nopen /tmp/x y.3ds\ncancel\nquit\n", &items, &bad));
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[0].kind, ScriptItemKind::KeyPress);
    EXPECT_EQ(items[0].message.key, VirtualKey::F12);
    EXPECT_EQ(items[1].message.key, VirtualKey::Add);
    EXPECT_EQ(items[2].message.kind, Message::LeftDown);
    EXPECT_EQ(items[2].message.x, 3);
    EXPECT_EQ(items[2].message.y, 4);
    EXPECT_EQ(items[3].message.kind, Message::RightUp);
    EXPECT_EQ(items[3].message.x, -1);
    EXPECT_EQ(items[4].count, 5);
    EXPECT_EQ(items[5].text, "a b.png");
    EXPECT_EQ(items[6].text, "/tmp/x y.3ds");
    EXPECT_EQ(items[7].kind, ScriptItemKind::Cancel);
    EXPECT_EQ(items[8].message.kind, Message::Quit);

    // Key names are matched exactly, in case and in digits, and surplus arguments are refused as
    // well as missing ones. A carriage return counts as blank, so a path made only of blanks is a
    // missing path.
    const char* badScripts[] = {"key F13\n",  "key f1\n",         "key F01\n",  "key F0\n",      "key AB\n",
                                "down 1\n",   "wait -1\n",        "move 1 2 3\n", "hello\n",     "shot\n",
                                "key Space extra\n", "shot\r\n",  "open \t\r\n", "shot \r \n"};
    for (const char* text : badScripts) {
        // The valid first line puts the faulty one second, so the reported number is one-based and
        // names the line that failed.
        EXPECT_FALSE(ParseScript(std::string("key A\n") + text, &items, &bad)) << text;
        EXPECT_EQ(bad, 2) << text;
    }
}

TEST(AppScript, ABadLineSaysWhatWasExpected) {
    std::vector<ScriptItem> items;
    int bad = 0;
    // Each row looks for one fragment of the explanation; the three f1 rows check different parts
    // of the same text.
    const struct { const char* text; const char* says; } cases[] = {
        {"key f1\n", "F1"}, {"key f1\n", "case-sensitive"}, {"key f1\n", "Ctrl+Z"},
        {"down 1\n", "down X Y"}, {"wait x\n", "wait N"}, {"shot\r\n", "shot PATH"},
        {"quit now\n", "quit with nothing"}, {"hello\n", "drop-shift"},
    };
    for (const auto& c : cases) {
        std::string expected;
        ASSERT_FALSE(ParseScript(std::string("wait 1\n") + c.text, &items, &bad, &expected)) << c.text;
        EXPECT_EQ(bad, 2);
        EXPECT_NE(expected.find(c.says), std::string::npos) << c.text << " -> " << expected;
    }
}

TEST(AppScript, FeedsOneEventPerFrameAndCountsWaits) {
    PlatformInit(true);
    std::vector<ScriptItem> items;
    int bad = 0;
    ASSERT_TRUE(ParseScript("key A\nwait 2\ncancel\nmove 5 6\n", &items, &bad));
    LoadScript(items);
    WindowMessage m;
    // A key press is one script item but two messages, down and up, both queued by this single
    // call.
    ASSERT_TRUE(FeedScript());
    ASSERT_TRUE(PlatformTakeMessage(&m));
    EXPECT_EQ(m.kind, Message::KeyDown);
    ASSERT_TRUE(PlatformTakeMessage(&m));
    EXPECT_EQ(m.kind, Message::KeyUp);
    EXPECT_TRUE(FeedScript());          // first frame of the wait
    EXPECT_FALSE(PlatformPeekMessage(&m));
    EXPECT_TRUE(FeedScript());          // second frame of the wait
    EXPECT_FALSE(PlatformPeekMessage(&m));
    EXPECT_TRUE(FeedScript());          // the cancel takes no frame; the move comes now
    ASSERT_TRUE(PlatformTakeMessage(&m));
    EXPECT_EQ(m.kind, Message::MouseMove);
    // False means the items are used up; the call that delivered the last one still returned true.
    EXPECT_FALSE(FeedScript());
    // The cancel was taken before the mouse move, so its answer has to stay queued until a dialog
    // asks for it.
    std::string path;
    EXPECT_FALSE(PlatformOpenFileDialog("Open", nullptr, 0, &path));   // answered by the cancel
    ResetScript();
}

}  // namespace

namespace {

// The tests work on global state, so it is set back before each one; the first test relies on the
// resulting defaults, a running spin about y from angle 0.
struct RotationFixture : ::testing::Test {
    void SetUp() override {
        InitFrameBuffers(1920, 1080);
        ResetControlTable();
        ResetInputState();
        ResetPipeline();
    }
    void TearDown() override { FreeFrameBuffers(); }
};

TEST_F(RotationFixture, SpinFollowsRotaryAndRunStop) {
    AdvanceRotation();
    EXPECT_EQ(gView.angleY, 1);
    SetButtonState(Button::Rotary, Rotary::Z);
    // Angles count 256 steps to a turn, so one step on from 255 must wrap to 0.
    gView.angleZ = 255;
    AdvanceRotation();
    EXPECT_EQ(gView.angleZ, 0);
    SetButtonState(Button::RunStop, RunStop::Stop);
    AdvanceRotation();
    EXPECT_EQ(gView.angleZ, 0);
    SetButtonState(Button::RunStop, RunStop::Run);
    // Run is restored first, so that only the edit mode can be what holds the angle still.
    SetButtonState(Button::EditMesh, EditMesh::Vertex);
    AdvanceRotation();
    EXPECT_EQ(gView.angleZ, 0) << "edit modes stop the spin";
}

TEST_F(RotationFixture, CustomDragTurnsByQuarterPixels) {
    SetButtonState(Button::Rotary, Rotary::Custom);
    // The angle is the low byte of the shifted drag. For -5 the 16-bit value is 0xFFFB, shifted
    // right by 2 it is 0x3FFE, and its low byte is 254. Negative drags thus round away from zero,
    // and -1 already gives 255. The cases run on without a reset between them, so the second 255
    // also shows that the drag sets the angle and does not add to it.
    struct Case { int dx; int angle; } cases[] = {{-1, 255}, {-4, 255}, {-5, 254}, {-40, 246}, {8, 2}};
    for (const Case& c : cases) {
        // The cast to unsigned makes the shift bring in zeros from the top; the low byte is the
        // same as with a signed shift.
        gInput.rotationDrag[0] = uint16_t(int16_t(c.dx)) >> 2;
        gInput.rotationDrag[1] = 0;
        // A value other than zero shows that the custom drag leaves z alone and does not clear it.
        gView.angleZ = 7;
        AdvanceRotation();
        EXPECT_EQ(gView.angleX, c.angle) << c.dx;
        EXPECT_EQ(gView.angleY, 0);
        EXPECT_EQ(gView.angleZ, 7);
    }
}

}  // namespace
