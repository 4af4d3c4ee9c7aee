// The control table: every entry's layout and initial setting, key and point lookup, presses.
#include <gtest/gtest.h>

#include <string>

#include "scene/ControlTable.h"

namespace {

// The table is a global, so it is reset on both sides of a test; presses made in one test would
// otherwise change the states the next one expects.
class ControlTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetControlTable(); }
    void TearDown() override { ResetControlTable(); }
};

// The expected values of one table entry. Id and rectangle are left out because the test works
// them out from the position.
struct EntryCase {
    const char* label;
    int stateCount;
    int initial;
    const char* stateLabels;   // joined with '|', null for none
    uint16_t key, key2;
};

// In table order; the rectangles follow from the position (three columns of 12, 12 and 9 rows).
const EntryCase kEntries[kButtonCount] = {
    {"rotary    ", 4, 0, "y   |x   |z   |cust", VirtualKey::F12, 0},
    {"mot. blur ", 2, 1, "on  |off ", VirtualKey::F1, 0},
    {"zoom in   ", 2, 0, nullptr, VirtualKey::F3, VirtualKey::Add},
    {"zoom out  ", 2, 0, nullptr, VirtualKey::F4, VirtualKey::Subtract},
    {"tex. mapp.", 4, 0, "p.xy|p.xz|p.yz|sph.", VirtualKey::F5, 0},
    {"ran. light", 2, 0, nullptr, VirtualKey::Tab, 0},
    {"dr. model ", 21, 16, nullptr, VirtualKey::Space, 0},
    {"bumps     ", 2, 0, "rand|tex ", VirtualKey::F6, 0},
    {"texture   ", 3, 0, "str.|xor |none", VirtualKey::F7, 0},
    {"save obj. ", 2, 0, nullptr, VirtualKey::F8, 0},
    {"run / stop", 2, 1, "stop|run ", VirtualKey::F11, 0},
    {"cur.segm. ", 2, 0, nullptr, VirtualKey::F9, 0},
    {"do displ. ", 2, 0, nullptr, 'D', 0},
    {"do triang.", 2, 0, nullptr, 'T', 0},
    {"cur object", 6, 0, "file|hrt |tetr|r.s.|pipe|r.sp", VirtualKey::F2, 0},
    {"rand. shd.", 255, 0, nullptr, 'U', 0},
    {"edit mesh.", 4, 0, "off |vert|face|edge", 'V', 0},
    {"set t.area", 2, 1, "on  |off ", 'W', 0},
    {"set t. col", 2, 0, "whit|blck", 'C', 0},
    {"dsp factor", 4, 0, "1   |2   |3   |4   ", 'F', 0},
    {"bezier sr.", 4, 0, "off |pot |cup |spoo", 'B', 0},
    {"set ap tol", 7, 1, "1   |2   |3   |4   |5   |6   |7   ", 'A', 0},
    {"b.der.edit", 2, 1, "on  |off ", 'E', 0},
    {"t&d wh|pos", 2, 0, "whol|posi", 'F', 0},
    {"speed     ", 2, 0, "idle|full", 'S', 0},
    {"rm unu ver", 2, 0, nullptr, 'H', 0},
    {"Long pipe ", 3, 0, "off |edit|calc", 'P', 0},
    {"Lp segs cn", 4, 2, " 2  | 4  | 8  | 11 ", 'I', 0},
    {"Lp Bez/Bsp", 2, 0, "Bezr|Bspl", 'I', 0},
    {"Lp quality", 4, 0, "1   |2   |3   |4   ", 'I', 0},
    {"NextM edit", 2, 1, "on  |off ", VirtualKey::ImeOn, 'H'},
    {"Rm red ver", 255, 0, nullptr, 'I', 0},
    {"Draw norm.", 3, 0, "off |tri.|vert", 'I', 0},
};

TEST_F(ControlTableTest, EntriesHoldTheirLayoutLabelsAndInitialStates) {
    // The first column is 83 wide and the others 82, so the x limits are listed instead of
    // computed.
    const uint16_t columnX1[3] = {2, 130, 258}, columnX2[3] = {85, 212, 340};
    for (int i = 0; i < kButtonCount; ++i) {
        const EntryCase& c = kEntries[i];
        const PanelButton& b = gControls.buttons[i];
        SCOPED_TRACE(c.label);
        // Compares 11 bytes, so the padding to ten characters and the terminator are both checked.
        EXPECT_EQ(std::string(b.label, 11), std::string(c.label, 10) + '\0');
        // Ids count from 1, which leaves 0 free to mean that no button is active.
        EXPECT_EQ(b.id, i + 1);
        EXPECT_EQ(b.pressed, 0);
        EXPECT_EQ(b.stateCount, c.stateCount);
        EXPECT_EQ(b.state, c.initial);
        EXPECT_EQ(b.key, c.key);
        EXPECT_EQ(b.key2, c.key2);
        // Entries fill the columns from top to bottom. Entry 14, "cur object", is in column 1, row
        // 2, so it spans x 130 .. 212 and y 42 .. 60.
        const int column = i / 12, row = i % 12;
        EXPECT_EQ(b.x1, columnX1[column]);
        EXPECT_EQ(b.x2, columnX2[column]);
        EXPECT_EQ(b.y1, 2 + 20 * row);
        EXPECT_EQ(b.y2, 20 + 20 * row);
        // A button may have several states without any names, as "dr. model " has 21; there is no
        // list to read then.
        if (!c.stateLabels) {
            EXPECT_EQ(b.stateLabels, nullptr);
            continue;
        }
        // Must stop the test on null, because the loop below reads through the pointer.
        ASSERT_NE(b.stateLabels, nullptr);
        std::string joined;
        for (int s = 0; s < b.stateCount; ++s) {
            // State labels are four characters wide, padded with blanks, and end at index 4.
            EXPECT_EQ(b.stateLabels[s][4], '\0');
            joined += (s ? "|" : "") + std::string(b.stateLabels[s]);
        }
        EXPECT_EQ(joined, c.stateLabels);
    }
    // The array has one more element after the last button, which holds the end marker.
    EXPECT_EQ(gControls.buttons[kButtonCount].pressed, kTableEndMarker);
    EXPECT_EQ(gControls.activeButtonId, 0);
}

// Compares addresses, not text: buttons with the same choices must point to the same list.
TEST_F(ControlTableTest, SharedLabelListsAreStoredOnce) {
    const auto* onOff = ButtonEntry(Button::MotionBlur).stateLabels;
    for (Button b : {Button::SetTriArea, Button::BezierEdit, Button::NextModelEdit})
        EXPECT_EQ(ButtonEntry(b).stateLabels, onOff);
    // The list has seven digits, but the displacement factor and the pipe quality have only four
    // states. The state count limits how much of a shared list is used, so its length says nothing
    // about a button.
    const auto* digits = ButtonEntry(Button::SetApproxTolerance).stateLabels;
    EXPECT_EQ(ButtonEntry(Button::DisplaceFactor).stateLabels, digits);
    EXPECT_EQ(ButtonEntry(Button::LongPipeQuality).stateLabels, digits);
}

// Several entries carry the same key, and the lookup takes the earliest in table order. 'F'
// belongs to entries 19 and 23 and gives 19. 'H' is the main key of entry 25 and the second key of
// entry 30, and gives 25. Reordering the table would therefore change what a key does.
TEST_F(ControlTableTest, KeyPressesTheFirstEntryCarryingIt) {
    const struct { uint16_t key; const PanelButton* expected; } cases[] = {
        {'F', &ButtonEntry(Button::DisplaceFactor)},
        {'I', &ButtonEntry(Button::LongPipeSegments)},
        {'H', &ButtonEntry(Button::RemoveUnused)},
        {VirtualKey::Add, &ButtonEntry(Button::ZoomIn)},
        {VirtualKey::Subtract, &ButtonEntry(Button::ZoomOut)},
        {VirtualKey::ImeOn, &ButtonEntry(Button::NextModelEdit)},
        {VirtualKey::Space, &ButtonEntry(Button::DrawModel)},
        {'Z', nullptr},
        {0, nullptr},   // 0 marks a missing key in the table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(FindButtonByKey(c.key), c.expected);
    }
}

TEST_F(ControlTableTest, PointLookupUsesHalfOpenRectangles) {
    // Left and top edges belong to a button, right and bottom edges do not. The first one covers x
    // 2 .. 84 and y 2 .. 19, so (84, 19) hits and (85, 2) misses. The points (130, 239) and (339,
    // 179) are the last rows of entries 23 and 32.
    const struct { int x, y; const PanelButton* expected; } cases[] = {
        {85, 2, nullptr},
        {84, 19, &ButtonEntry(Button::Rotary)},
        {2, 2, &ButtonEntry(Button::Rotary)},
        {1, 2, nullptr},
        {40, 20, nullptr},   // the gap between rows
        {40, 21, nullptr},
        {40, 22, &ButtonEntry(Button::MotionBlur)},
        {130, 239, &ButtonEntry(Button::WholeOrPositive)},
        {339, 179, &ButtonEntry(Button::DrawNormals)},
        {300, 185, nullptr},  // the third column ends after nine rows
        {-1, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(FindButtonAt(c.x, c.y), c.expected);
    }
}

TEST_F(ControlTableTest, PressAdvancesStateWithWrapAndRecordsTheButton) {
    PanelButton& drawModel = ButtonEntry(Button::DrawModel);
    // As many presses as there are states lead back to the initial state, 16.
    for (int i = 0; i < 21; ++i) PressButton(&drawModel);
    EXPECT_EQ(drawModel.state, 16);
    // Five more presses go from 16 through 20 and wrap to 0.
    for (int i = 0; i < 5; ++i) PressButton(&drawModel);
    EXPECT_EQ(CurrentDrawMode(), 0);
    EXPECT_EQ(gControls.activeButtonId, uint16_t(Button::DrawModel));

    PanelButton& shadow = ButtonEntry(Button::RandomShadow);
    // Jumps to the last of 255 states, so that a single press shows the wrap.
    SetButtonState(Button::RandomShadow, 254);
    PressButton(&shadow);
    EXPECT_EQ(shadow.state, 0);
    EXPECT_EQ(gControls.activeButtonId, uint16_t(Button::RandomShadow));

    // The end marker is no button.
    PressButton(&gControls.buttons[kButtonCount]);
    // The id of the button pressed before must still be there, so pressing the marker may not
    // record anything.
    EXPECT_EQ(gControls.activeButtonId, uint16_t(Button::RandomShadow));
}

TEST_F(ControlTableTest, ResetRestoresStartUpValues) {
    // Changes a state and the active id, and the next line a pressed flag, so that the three
    // checks below fail if the reset leaves one of them out.
    PressButton(&ButtonEntry(Button::Rotary));
    ButtonEntry(Button::Speed).pressed = 1;
    ResetControlTable();
    EXPECT_EQ(ButtonState(Button::Rotary), Rotary::Y);
    EXPECT_EQ(ButtonEntry(Button::Speed).pressed, 0);
    EXPECT_EQ(gControls.activeButtonId, 0);
}

}  // namespace
