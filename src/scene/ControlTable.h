// The control table: the button panel's layout and the store of every user setting.
#pragma once
#include <cstdint>
#include "base/VirtualKey.h"

// Button ids, equal to the table position plus 1. Code names a button by its id, never by position.
enum class Button : uint16_t {
    Rotary = 1, MotionBlur, ZoomIn, ZoomOut, TexMapping, RandomLight, DrawModel, Bumps, Texture,
    SaveObject, RunStop, CurrentSegment, DoDisplace, DoTriangulate, CurrentObject, RandomShadow,
    EditMesh, SetTriArea, SetTexColour, DisplaceFactor, BezierSurface, SetApproxTolerance,
    BezierEdit, WholeOrPositive, Speed, RemoveUnused, LongPipe, LongPipeSegments, LongPipeCurve,
    LongPipeQuality, NextModelEdit, RemoveRedundant, DrawNormals
};
constexpr int kButtonCount = 33;
constexpr uint16_t kTableEndMarker = 0xFFFF;

struct PanelButton {
    uint16_t pressed;              // 1 between a left press on the button and the next release
    uint16_t x1, y1, x2, y2;       // on the button when x1 <= x < x2 and y1 <= y < y2
    char label[11];                // 10 characters padded with blanks, NUL
    uint8_t stateCount;
    uint8_t state;                 // the setting itself
    const char (*stateLabels)[5];  // stateCount labels of 4 characters, or null
    uint16_t id;
    uint16_t key, key2;            // virtual-key codes, 0 = none
};

struct ControlTable {
    PanelButton buttons[kButtonCount + 1];  // the last entry is the end marker (pressed = 0xFFFF)
    uint16_t activeButtonId;                // set by a completed press, consumed by the action dispatch
};

extern ControlTable gControls;

// Start-up state: the initial states, nothing pressed, no active button.
void ResetControlTable();
void PressButton(PanelButton* entry);
PanelButton* FindButtonByKey(uint16_t virtualKey);
PanelButton* FindButtonAt(int x, int y);

inline PanelButton& ButtonEntry(Button id) { return gControls.buttons[uint16_t(id) - 1]; }
inline int ButtonState(Button id) { return gControls.buttons[uint16_t(id) - 1].state; }
inline void SetButtonState(Button id, int state) { gControls.buttons[uint16_t(id) - 1].state = uint8_t(state); }
inline int CurrentDrawMode() { return ButtonState(Button::DrawModel); }

// Named states of the settings that code tests against.
namespace Rotary { enum { Y, X, Z, Custom }; }
namespace OnOff { enum { On, Off }; }                 // "mot. blur", "set t.area", "b.der.edit", "NextM edit"
namespace RunStop { enum { Stop, Run }; }
namespace TexMapping { enum { PlaneXY, PlaneXZ, PlaneYZ, Sphere }; }
namespace Bumps { enum { Random, FromTexture }; }
namespace TextureKind { enum { Stripes, Xor, None }; }
namespace ObjectSource { enum { File, Heart, Tetrahedron, Revolved, Pipe, RevolvedPipe }; }
namespace EditMesh { enum { Off, Vertex, Face, Edge }; }
namespace SetTexColour { enum { White, Black }; }
namespace BezierSet { enum { Off, Pot, Cup, Spoon }; }
namespace WholeOrPositive { enum { Whole, Positive }; }   // "t&d wh|pos": every vertex, or those facing the viewer
namespace Speed { enum { Idle, Full }; }
namespace LongPipe { enum { Off, Edit, Calc }; }
namespace DrawNormals { enum { Off, Triangle, Vertex }; }
