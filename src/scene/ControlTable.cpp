// The 33-button control table with its initial settings, button presses and lookups.
#include "scene/ControlTable.h"

namespace {

// State labels, four characters padded with blanks. "on"/"off" and "1".."7" are stored once and
// shared; a button with fewer states reads the first stateCount entries.
constexpr char kRotaryLabels[][5] = {"y   ", "x   ", "z   ", "cust"};
// The position in each label array is the state value, so the order has to match the enums in the
// header: "on" comes first because OnOff::On is 0, and a state of 0 means switched on here.
constexpr char kOnOffLabels[][5] = {"on  ", "off "};
constexpr char kTexMappingLabels[][5] = {"p.xy", "p.xz", "p.yz", "sph."};
constexpr char kBumpsLabels[][5] = {"rand", "tex "};
constexpr char kTextureLabels[][5] = {"str.", "xor ", "none"};
constexpr char kRunStopLabels[][5] = {"stop", "run "};
constexpr char kObjectLabels[][5] = {"file", "hrt ", "tetr", "r.s.", "pipe", "r.sp"};
constexpr char kEditMeshLabels[][5] = {"off ", "vert", "face", "edge"};
constexpr char kTexColourLabels[][5] = {"whit", "blck"};
// The label is one more than the stored state: "set ap tol" starts at state 1 and shows "2". Rows
// with four states read just "1" to "4".
constexpr char kDigitLabels[][5] = {"1   ", "2   ", "3   ", "4   ", "5   ", "6   ", "7   "};
constexpr char kBezierLabels[][5] = {"off ", "pot ", "cup ", "spoo"};
constexpr char kWholeOrPositiveLabels[][5] = {"whol", "posi"};
constexpr char kSpeedLabels[][5] = {"idle", "full"};
constexpr char kLongPipeLabels[][5] = {"off ", "edit", "calc"};
constexpr char kSegmentLabels[][5] = {" 2  ", " 4  ", " 8  ", " 11 "};
constexpr char kCurveLabels[][5] = {"Bezr", "Bspl"};
constexpr char kDrawNormalsLabels[][5] = {"off ", "tri.", "vert"};

// Three columns of buttons; row k spans y from 2 + 20k to 20 + 20k.
constexpr uint16_t kColumnX1[3] = {2, 130, 258};
// Right edges are exclusive, so column 0 covers x 2 to 84, and x 85 to 129 belongs to no button.
constexpr uint16_t kColumnX2[3] = {85, 212, 340};

// Fields not assigned here stay zero through the value initialisation, so a button starts with
// pressed = 0. Both counts are narrowed to 8 bits, which makes 255 the largest usable stateCount.
// The label array is kept by pointer and must outlive the table.
constexpr PanelButton MakeButton(Button id, int column, int row, const char* name, int stateCount, int state,
                                 const char (*stateLabels)[5], uint16_t key, uint16_t key2 = 0) {
    PanelButton b{};
    b.x1 = kColumnX1[column];
    b.x2 = kColumnX2[column];
    b.y1 = uint16_t(2 + 20 * row);
    b.y2 = uint16_t(20 + 20 * row);
    int i = 0;
    // Names longer than 10 characters are cut and shorter ones padded: "zoom in" fills positions 0
    // to 6 and blanks fill 7 to 9.
    for (; name[i] != '\0' && i < 10; ++i) b.label[i] = name[i];
    for (; i < 10; ++i) b.label[i] = ' ';
    b.label[10] = '\0';
    b.stateCount = uint8_t(stateCount);
    b.state = uint8_t(state);
    b.stateLabels = stateLabels;
    b.id = uint16_t(id);
    b.key = key;
    b.key2 = key2;
    return b;
}

// Its id and stateCount stay 0, so it matches no Button value; the lookups recognise it by pressed
// alone.
constexpr PanelButton MakeEndMarker() {
    PanelButton b{};
    b.pressed = kTableEndMarker;
    return b;
}

// Rows run column by column, 12, 12 and 9 buttons, in the order of the Button enum. A new button
// needs its enum value, its row and kButtonCount changed together.
constexpr ControlTable kInitialControls = {
    {
        MakeButton(Button::Rotary, 0, 0, "rotary", 4, Rotary::Y, kRotaryLabels, VirtualKey::F12),
        MakeButton(Button::MotionBlur, 0, 1, "mot. blur", 2, OnOff::Off, kOnOffLabels, VirtualKey::F1),
        MakeButton(Button::ZoomIn, 0, 2, "zoom in", 2, 0, nullptr, VirtualKey::F3, VirtualKey::Add),
        MakeButton(Button::ZoomOut, 0, 3, "zoom out", 2, 0, nullptr, VirtualKey::F4, VirtualKey::Subtract),
        MakeButton(Button::TexMapping, 0, 4, "tex. mapp.", 4, TexMapping::PlaneXY, kTexMappingLabels, VirtualKey::F5),
        MakeButton(Button::RandomLight, 0, 5, "ran. light", 2, 0, nullptr, VirtualKey::Tab),
        MakeButton(Button::DrawModel, 0, 6, "dr. model", 21, 16, nullptr, VirtualKey::Space),
        MakeButton(Button::Bumps, 0, 7, "bumps", 2, Bumps::Random, kBumpsLabels, VirtualKey::F6),
        MakeButton(Button::Texture, 0, 8, "texture", 3, TextureKind::Stripes, kTextureLabels, VirtualKey::F7),
        MakeButton(Button::SaveObject, 0, 9, "save obj.", 2, 0, nullptr, VirtualKey::F8),
        MakeButton(Button::RunStop, 0, 10, "run / stop", 2, RunStop::Run, kRunStopLabels, VirtualKey::F11),
        MakeButton(Button::CurrentSegment, 0, 11, "cur.segm.", 2, 0, nullptr, VirtualKey::F9),

        MakeButton(Button::DoDisplace, 1, 0, "do displ.", 2, 0, nullptr, 'D'),
        MakeButton(Button::DoTriangulate, 1, 1, "do triang.", 2, 0, nullptr, 'T'),
        MakeButton(Button::CurrentObject, 1, 2, "cur object", 6, ObjectSource::File, kObjectLabels, VirtualKey::F2),
        MakeButton(Button::RandomShadow, 1, 3, "rand. shd.", 255, 0, nullptr, 'U'),
        MakeButton(Button::EditMesh, 1, 4, "edit mesh.", 4, EditMesh::Off, kEditMeshLabels, 'V'),
        MakeButton(Button::SetTriArea, 1, 5, "set t.area", 2, OnOff::Off, kOnOffLabels, 'W'),
        MakeButton(Button::SetTexColour, 1, 6, "set t. col", 2, SetTexColour::White, kTexColourLabels, 'C'),
        MakeButton(Button::DisplaceFactor, 1, 7, "dsp factor", 4, 0, kDigitLabels, 'F'),
        MakeButton(Button::BezierSurface, 1, 8, "bezier sr.", 4, BezierSet::Off, kBezierLabels, 'B'),
        MakeButton(Button::SetApproxTolerance, 1, 9, "set ap tol", 7, 1, kDigitLabels, 'A'),
        MakeButton(Button::BezierEdit, 1, 10, "b.der.edit", 2, OnOff::Off, kOnOffLabels, 'E'),
        MakeButton(Button::WholeOrPositive, 1, 11, "t&d wh|pos", 2, 0, kWholeOrPositiveLabels, 'F'),

        MakeButton(Button::Speed, 2, 0, "speed", 2, Speed::Idle, kSpeedLabels, 'S'),
        MakeButton(Button::RemoveUnused, 2, 1, "rm unu ver", 2, 0, nullptr, 'H'),
        MakeButton(Button::LongPipe, 2, 2, "Long pipe", 3, LongPipe::Off, kLongPipeLabels, 'P'),
        MakeButton(Button::LongPipeSegments, 2, 3, "Lp segs cn", 4, 2, kSegmentLabels, 'I'),
        MakeButton(Button::LongPipeCurve, 2, 4, "Lp Bez/Bsp", 2, 0, kCurveLabels, 'I'),
        MakeButton(Button::LongPipeQuality, 2, 5, "Lp quality", 4, 0, kDigitLabels, 'I'),
        MakeButton(Button::NextModelEdit, 2, 6, "NextM edit", 2, OnOff::Off, kOnOffLabels, VirtualKey::ImeOn, 'H'),
        MakeButton(Button::RemoveRedundant, 2, 7, "Rm red ver", 255, 0, nullptr, 'I'),
        MakeButton(Button::DrawNormals, 2, 8, "Draw norm.", 3, DrawNormals::Off, kDrawNormalsLabels, 'I'),
        MakeEndMarker(),
    },
    0,
};

// ButtonEntry and ButtonState find a button by its id: every row must sit at position id - 1.
constexpr bool RowsFollowTheirIds() {
    // The end marker lies outside the checked range. If a row were left out, the marker with id 0
    // would move into it and the build would stop.
    for (int i = 0; i < kButtonCount; ++i)
        if (kInitialControls.buttons[i].id != i + 1) return false;
    return true;
}
static_assert(RowsFollowTheirIds());

}  // namespace

// The initialiser is a constant expression, so the table is already filled before any dynamic
// initialisation runs.
ControlTable gControls = kInitialControls;

// The copy overwrites the table in place, so PanelButton pointers obtained earlier stay valid but
// see the initial values.
void ResetControlTable() { gControls = kInitialControls; }

// Steps to the next state and wraps to 0 after the last: "dr. model" starts at 16 of 21 states, so
// four presses reach 20 and the fifth gives 0. Only one active id is held, so a second press
// before it is consumed replaces the first.
void PressButton(PanelButton* entry) {
    // The zero count test also protects the remainder below from dividing by zero.
    if (!entry || entry->pressed == kTableEndMarker || entry->stateCount == 0) return;
    entry->state = uint8_t((entry->state + 1) % entry->stateCount);
    gControls.activeButtonId = entry->id;
}

// Returns a pointer into the live table, so the caller can pass it straight to PressButton. Where
// rows share a key, the one with the lowest id wins: 'I' finds LongPipeSegments.
PanelButton* FindButtonByKey(uint16_t virtualKey) {
    if (virtualKey == 0) return nullptr;  // 0 marks a missing key, never a key pressed
    // The scan has no index limit and relies on the marker, so no real button may ever hold 0xFFFF
    // in pressed.
    for (PanelButton* b = gControls.buttons; b->pressed != kTableEndMarker; ++b)
        if (b->key == virtualKey || b->key2 == virtualKey) return b;
    return nullptr;
}

// Rectangles do not overlap, so at most one row can match. The point (84, 19) hits "rotary", while
// y 20 and 21 fall in the gap above the next row and give null. Negative coordinates also give
// null, because the unsigned bounds are promoted to int before comparing.
PanelButton* FindButtonAt(int x, int y) {
    for (PanelButton* b = gControls.buttons; b->pressed != kTableEndMarker; ++b)
        if (x >= b->x1 && x < b->x2 && y >= b->y1 && y < b->y2) return b;
    return nullptr;
}
