// Tests of the panel image: outlines, bitmap text and the drawing of labels and states.
#include "tests/panel/PanelSession.h"

#include <cstring>

namespace {

constexpr uint32_t kSentinel = 0x00123456;

TEST(PanelOutline, CoversTheBorderInclusiveAndNothingElse) {
    constexpr int kW = 9, kH = 7;
    uint32_t image[kW * kH];
    for (uint32_t& p : image) p = kSentinel;
    DrawRectangleOutline(image, kW, 1, 2, 6, 5, 0x00FF0000);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool border = ((x == 1 || x == 6) && y >= 2 && y <= 5) || ((y == 2 || y == 5) && x >= 1 && x <= 6);
            EXPECT_EQ(image[y * kW + x], border ? 0x00FF0000u : kSentinel) << "(" << x << ", " << y << ")";
        }
}

TEST(PanelText, InksOnlyWhereTheGlyphHasInkAndAdvancesByEight) {
    ASSERT_EQ(SourceFont().size(), 4100u);
    constexpr int kW = 24, kH = 20;
    uint32_t image[kW * kH];
    for (uint32_t& p : image) p = kPanelGreen;
    // 'A' is symmetric-ish, 'F' and 'J' are not: a mirrored glyph or a wrong block shows.
    DrawPanelText(image, kW, 1, 2, "AF");
    EXPECT_TRUE(TextShownAt(image, kW, 1, 2, "AF"));
    int ink = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inBox = x >= 1 && x < 17 && y >= 2 && y < 18;
            const uint32_t p = image[y * kW + x];
            if (p == kPanelWhite) {
                ++ink;
                EXPECT_TRUE(inBox) << "(" << x << ", " << y << ")";
            } else {
                EXPECT_EQ(p, kPanelGreen) << "(" << x << ", " << y << ")";
            }
        }
    EXPECT_GT(ink, 10);
    EXPECT_LT(ink, 16 * 16 / 2);
}

TEST(PanelText, ReachesEveryGlyphBlock) {
    // Characters from different 16-glyph blocks and positions inside them.
    const char text[] = {'!', '0', '?', '@', 'O', 'P', '_', '`', 'o', '~', '\x81', '\xDB', 0};
    constexpr int kW = 8 * 12 + 4, kH = 16;
    std::vector<uint32_t> image(kW * kH, 0);
    DrawPanelText(image.data(), kW, 2, 0, text);
    EXPECT_TRUE(TextShownAt(image.data(), kW, 2, 0, text));
}

using PanelDrawing = PanelSession;

TEST_F(PanelDrawing, ShowsLabelsAndCurrentStatesAtTheirPlaces) {
    DrawPanel();
    struct Case { int x, y; const char* text; };
    const Case cases[] = {
        {5, 2, "rotary    "},    {95, 2, "y   "},      // column 1: label at x1 + 3, state at x1 + 93
        {5, 122, "dr. model "},  {133, 42, "cur object"}, {223, 42, "file"},
        {261, 62, "Lp segs cn"}, {351, 62, " 8  "},      // column 3 state label ends at 383
        {223, 182, "2   "},      {261, 162, "Draw norm."}, {351, 162, "off "},
    };
    for (const Case& c : cases) EXPECT_TRUE(TextShownAt(gPanel.panelImage, kPanelWidth, c.x, c.y, c.text));
}

TEST_F(PanelDrawing, DrawsGreenOutlinesOnBlackAndNoStateForActionButtons) {
    std::memset(gPanel.panelImage, 0x5A, sizeof(gPanel.panelImage));   // DrawPanel clears everything first
    DrawPanel();
    const int corners[][2] = {{2, 2}, {85, 2}, {2, 20}, {85, 20}, {258, 162}, {340, 162}, {258, 180}, {340, 180},
                              {130, 222}, {212, 240}};
    for (const auto& c : corners) EXPECT_EQ(gPanel.panelImage[c[1] * kPanelWidth + c[0]], kPanelGreen) << c[0] << ", " << c[1];
    // Background between columns, below the table, and where "dr. model" and "zoom in" would show a state.
    const int blank[][2] = {{100, 30}, {128, 50}, {399, 0}, {0, 249}, {200, 245}};
    for (const auto& b : blank) EXPECT_EQ(gPanel.panelImage[b[1] * kPanelWidth + b[0]], 0u) << b[0] << ", " << b[1];
    for (int y : {42, 122})
        for (int row = 1; row < 16; ++row)
            for (int x = 95; x < 127; ++x) EXPECT_EQ(gPanel.panelImage[(y + row) * kPanelWidth + x], 0u);
}

TEST_F(PanelDrawing, StateLabelFollowsThePresses) {
    for (int i = 0; i < 3; ++i) Key(VirtualKey::F12);
    EXPECT_EQ(ButtonState(Button::Rotary), Rotary::Custom);
    EXPECT_TRUE(TextShownAt(gPanel.panelImage, kPanelWidth, 5, 2, "rotary    "));
    EXPECT_TRUE(TextShownAt(gPanel.panelImage, kPanelWidth, 95, 2, "cust"));
}

TEST_F(PanelDrawing, HighlightDrawsTheInsetOutlineAndPresentsAtOnce) {
    DrawPanel();
    Send(Message::LeftDown, PanelX(40), 50);   // on "zoom in", rectangle (2, 42) to (85, 60)
    const int inset[][2] = {{4, 44}, {83, 44}, {4, 58}, {83, 58}, {40, 58}, {4, 50}};
    for (const auto& p : inset) {
        EXPECT_EQ(gPanel.panelImage[p[1] * kPanelWidth + p[0]], kPanelGreen) << p[0] << ", " << p[1];
        EXPECT_EQ(ClientPixel(PanelX(p[0]), p[1]), kPanelGreen) << p[0] << ", " << p[1];
    }
    EXPECT_EQ(gPanel.panelImage[45 * kPanelWidth + 3], 0u);   // between the outline and the inset
    EXPECT_EQ(ClientPixel(PanelX(3), 45), 0u);
}

}  // namespace
