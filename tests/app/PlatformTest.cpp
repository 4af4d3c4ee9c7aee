// The headless back end and the shared platform part: display size, composed client area, window text,
// message boxes and the file dialog's script answers.
#include "tests/panel/PanelSession.h"
#include "app/platform/PlatformInternal.h"

namespace {

struct HeadlessPlatform : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(PlatformInit(true)); }
    void TearDown() override { PlatformShutdown(); }
};

uint32_t ClientAt(int x, int y) {
    int width = 0, height = 0;
    const uint32_t* pixels = PlatformClientPixels(&width, &height);
    return pixels[size_t(y) * width + x];
}

TEST_F(HeadlessPlatform, HasNoDisplayAndComposesTheClientAreaInMemory) {
    EXPECT_TRUE(PlatformIsHeadless());
    int width = 0, height = 0;
    PlatformDisplaySize(&width, &height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);

    ASSERT_TRUE(PlatformOpenWindow(21, 18, "test"));
    EXPECT_EQ(ClientAt(0, 0), 0x00C8C8C8u);
    // Two characters, the second one cut by the right edge; rows below the client area are dropped.
    PlatformDrawText(4, 3, "Lb");
    PlatformShow();
    for (int i = 0; i < 2; ++i)
        for (int row = 0; row < 15; ++row)
            for (int column = 0; column < 8 && 4 + 8 * i + column < 21; ++column) {
                const uint32_t expected = SourceInk("Lb"[i], row, column) ? 0u : 0x00FFFFFFu;
                ASSERT_EQ(ClientAt(4 + 8 * i + column, 3 + row), expected) << i << " " << row << " " << column;
            }
    EXPECT_EQ(ClientAt(3, 3), 0x00C8C8C8u);
    EXPECT_EQ(ClientAt(4, 2), 0x00C8C8C8u);
    PlatformCloseWindow();
}

TEST_F(HeadlessPlatform, MessageBoxesGoToStandardError) {
    testing::internal::CaptureStderr();
    PlatformMessageBox("Memory fail.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory fail.\n");
}

TEST_F(HeadlessPlatform, FileDialogTakesScriptAnswersInOrderThenCancels) {
    const std::string longest(259, 'a'), tooLong(260, 'b');
    PlatformQueueDialogAnswer("first.3ds", false);
    PlatformQueueDialogAnswer("", true);
    PlatformQueueDialogAnswer(longest, false);
    PlatformQueueDialogAnswer(tooLong, false);   // longer than the dialog's path buffer
    std::string path = "untouched";
    ASSERT_TRUE(PlatformOpenFileDialog("Open", nullptr, 0, &path));
    EXPECT_EQ(path, "first.3ds");
    EXPECT_FALSE(PlatformOpenFileDialog("Open", nullptr, 0, &path));
    ASSERT_TRUE(PlatformOpenFileDialog("Open", nullptr, 0, &path));
    EXPECT_EQ(path, longest);
    EXPECT_FALSE(PlatformOpenFileDialog("Open", nullptr, 0, &path));
    EXPECT_FALSE(PlatformOpenFileDialog("Open", nullptr, 0, &path));   // no answer left: cancelled
}

}  // namespace

TEST(ZenityFilters, PatternsMatchEitherCase) {
    EXPECT_EQ(CaseBlindPattern("*.3ds"), "*.3[dD][sS]");
    EXPECT_EQ(CaseBlindPattern("*.obj *.GLB"), "*.[oO][bB][jJ] *.[gG][lL][bB]");
    EXPECT_EQ(CaseBlindPattern("*.*"), "*.*");
}
