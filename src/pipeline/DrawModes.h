// What each draw mode is: one row per mode, read by the frame driver, the dispatcher, the mode-name display and the tools.
//
// A new mode, or a mode whose drawing is not built yet, is made by filling in its row: the
// frame driver and the dispatcher choose everything once per frame from the row, never per
// pixel. A triangle mode without a filler (and without a thread entry of its own) is drawn with
// the fallback mode's triangle attributes in its own worker layout and depth clear; its
// pre-pass does not run, since nothing would read the result.
#pragma once
#include <cstdint>
#include <string_view>

#include "raster/Raster.h"

enum class DrawMode : uint8_t {
    ShadowSpotLight,       // 0
    Flat,                  // 1
    Gouraud,               // 2
    Environment,           // 3
    Bump,                  // 4
    Textured,              // 5
    GouraudTextured,       // 6
    DoubleTextured,        // 7
    BumpTextured,          // 8
    GouraudLine,           // 9
    FlatFloatDepth,        // 10
    EnvironmentLine,       // 11
    TexturedLine,          // 12
    SimpleLine,            // 13
    Nodes,                 // 14
    Phong,                 // 15
    PhongTextured,         // 16
    Glass,                 // 17
    GlassTextured,         // 18
    WeightedTransparency,  // 19
    DepthPeeling,          // 20
};

constexpr int kDrawModeCount = 21;
constexpr int kModeNameLength = 36;
// Triangle modes without a filler, and any number outside the table, are drawn with this row.
constexpr DrawMode kFallbackMode = DrawMode::Gouraud;

// What the dispatcher walks: triangles to the row's filler, edges to a line routine, or the vertices as nodes.
enum class Route : uint8_t { Triangles, Edges, Nodes };

// The line routine of an edge mode.
enum class LineKind : uint8_t {
    None,
    Gouraud,    // colours of both ends' light-map texels interpolated, with depth
    Simple,     // one colour (the first end's texel), no depth
    Textured,   // the row's image, drawn from endpoint b to a
};

// Who draws and over which region.
enum class WorkerLayout : uint8_t {
    TwoBands,      // two workers, top and bottom half of the rows
    FrameThread,   // no workers: the frame thread runs the dispatcher over the whole area
    Quadrants,     // four workers, one quadrant each (0 top left, 1 top right, 2 bottom left, 3 bottom right)
};

enum class DepthKind : uint8_t {
    Integer,      // one 32-bit integer cell per pixel
    Float,        // one float per pixel
    FloatLayers,  // four float slots per pixel
};

// The single-threaded pass over every triangle before the workers start.
enum class Prepass : uint8_t {
    None,
    Shadow,      // the shadow points of the vertices, on the view positions before centring (the
                 // row's workers draw backdrop and shadows in their bands before the mesh)
    Nearest,     // nearest depth per pixel into the float depth buffer
    Layers,      // the four nearest depths per pixel
    Fragments,   // fragment counts, the fragment array and its start table
};

enum class VertexColour : uint8_t { None, LightMap, SpotLight };
// The image of a single-image filler or textured line. The environment image is indexed by the
// normal's map coordinates, the texture by the texture coordinates.
enum class ModeImage : uint8_t { Texture, Environment };

// The body a worker thread runs with its index.
using WorkerEntry = void (*)(int workerIndex);

struct DrawModeInfo {
    DrawMode mode;
    const char* name;                  // padded with blanks to 36 characters, shown above the render area
    Route route = Route::Triangles;
    TriangleFiller filler = nullptr;   // triangles: null = not built, drawn with the fallback row
    LineKind line = LineKind::None;    // edges: the line routine
    WorkerLayout workers = WorkerLayout::TwoBands;
    WorkerEntry threadEntry = nullptr; // null: the workers run the triangle dispatcher
    DepthKind depth = DepthKind::Integer;
    bool clearsSecondDepth = false;    // the second depth buffer is cleared like the depth buffer
    Prepass prepass = Prepass::None;
    VertexColour vertexColour = VertexColour::None;
    bool reversed = false;             // vertices handed to the filler as i2, i1, i0
    bool triangleColour = false;       // one light-map colour of the mean normal per triangle
    ModeImage image = ModeImage::Texture;
    uint32_t colour = 0;               // constant per-triangle colour
    // Each worker clears its own region of the screen and depth buffers before it draws (with
    // motion blur off), in parallel, instead of the frame thread clearing everything first.
    // Only for modes whose workers cover the area and that draw nothing before the workers; a
    // depth pre-pass (see RegionPrepass) then runs in each worker over its region.
    bool workersClear = false;
};

constexpr uint32_t kMaterialColour = 0x00AA3333;

// Thread entries of the frame driver. Mode 0: the backdrop and shadows of the worker's band,
// then its mesh triangles. Mode 20: both depth-peeling passes over one quadrant. The frame driver
// runs both the same way over row pieces of the bands and quadrants on any number of workers.
void DrawShadowsThenMesh(int workerIndex);
void RunPeelQuadrant(int quadrant);

// clang-format off
constexpr DrawModeInfo kDrawModes[kDrawModeCount] = {
    {.mode = DrawMode::ShadowSpotLight, .name = "Shadow + spot light                 ",
     .filler = FillGouraudTriangle, .threadEntry = DrawShadowsThenMesh, .prepass = Prepass::Shadow,
     .vertexColour = VertexColour::SpotLight, .reversed = true, .workersClear = true},
    {.mode = DrawMode::Flat, .name = "Flat Shading                        ",
     .filler = FillFlatTriangle, .triangleColour = true, .workersClear = true},
    {.mode = DrawMode::Gouraud, .name = "Gouraud Shading                     ",
     .filler = FillGouraudTriangle, .vertexColour = VertexColour::LightMap, .workersClear = true},
    {.mode = DrawMode::Environment, .name = "Spherical Environment Mapping       ",
     .filler = FillTexturedTriangle, .image = ModeImage::Environment, .workersClear = true},
    {.mode = DrawMode::Bump, .name = "Bump Mapping                        ",
     .filler = FillBumpTriangle, .image = ModeImage::Environment, .workersClear = true},
    {.mode = DrawMode::Textured, .name = "Texture Maping                      ",
     .filler = FillTexturedTriangle, .image = ModeImage::Texture, .workersClear = true},
    {.mode = DrawMode::GouraudTextured, .name = "Gouraud Shading and Texture Mapping ",
     .filler = FillGouraudTexturedTriangle, .vertexColour = VertexColour::LightMap, .workersClear = true},
    {.mode = DrawMode::DoubleTextured, .name = "Double Texture Mapping              ",
     .filler = FillDoubleTexturedTriangle, .image = ModeImage::Environment, .workersClear = true},
    {.mode = DrawMode::BumpTextured, .name = "Bump and Texture Mapping Pararell   ",
     .filler = FillBumpTexturedTriangle, .image = ModeImage::Environment, .workersClear = true},
    {.mode = DrawMode::GouraudLine, .name = "Gouraud Shaded Line                 ",
     .route = Route::Edges, .line = LineKind::Gouraud, .workers = WorkerLayout::FrameThread,
     .depth = DepthKind::Float},
    {.mode = DrawMode::FlatFloatDepth, .name = "Flat Shading with Float zBuffer     ",
     .filler = FillFlatTriangleFloatDepth, .workers = WorkerLayout::FrameThread, .depth = DepthKind::Float,
     .triangleColour = true},
    {.mode = DrawMode::EnvironmentLine, .name = "Textured Line - Env. Mapping        ",
     .route = Route::Edges, .line = LineKind::Textured, .workers = WorkerLayout::FrameThread,
     .image = ModeImage::Environment},
    {.mode = DrawMode::TexturedLine, .name = "Textured Line                       ",
     .route = Route::Edges, .line = LineKind::Textured, .workers = WorkerLayout::FrameThread,
     .image = ModeImage::Texture},
    {.mode = DrawMode::SimpleLine, .name = "Simple line without z coord. interp.",
     .route = Route::Edges, .line = LineKind::Simple, .workers = WorkerLayout::FrameThread,
     .depth = DepthKind::Float},
    {.mode = DrawMode::Nodes, .name = "Nodes of object                     ",
     .route = Route::Nodes, .workers = WorkerLayout::FrameThread, .depth = DepthKind::Float},
    {.mode = DrawMode::Phong, .name = "Real Phongs Shading                 ",
     .filler = FillPhongTriangle, .workers = WorkerLayout::Quadrants, .depth = DepthKind::Float,
     .clearsSecondDepth = true, .colour = kMaterialColour, .workersClear = true},
    {.mode = DrawMode::PhongTextured, .name = "Tex. with bilinear filtering + Phong",
     .filler = FillPhongTexturedTriangle, .workers = WorkerLayout::Quadrants, .depth = DepthKind::Float,
     .workersClear = true},
    {.mode = DrawMode::Glass, .name = "Glass like rendering                ",
     .filler = FillGlassTriangle, .workers = WorkerLayout::Quadrants, .depth = DepthKind::Float,
     .prepass = Prepass::Nearest, .workersClear = true},
    {.mode = DrawMode::GlassTextured, .name = "Glass + texture mapping rendering   ",
     .filler = FillGlassTexturedTriangle, .workers = WorkerLayout::Quadrants, .depth = DepthKind::Float,
     .prepass = Prepass::Nearest, .workersClear = true},
    {.mode = DrawMode::WeightedTransparency, .name = "Weighted transparency               ",
     .filler = FillWeightedTriangle, .workers = WorkerLayout::Quadrants, .depth = DepthKind::FloatLayers,
     .prepass = Prepass::Layers, .workersClear = true},
    // The dispatcher is not used: four peeling threads, one per quadrant.
    {.mode = DrawMode::DepthPeeling, .name = "Depth peeling transparency          ",
     .workers = WorkerLayout::Quadrants, .threadEntry = RunPeelQuadrant, .depth = DepthKind::Float,
     .prepass = Prepass::Fragments},
};
// clang-format on

// The row of a draw-mode number; numbers outside the table get the fallback row.
constexpr const DrawModeInfo& ModeInfo(int mode) {
    return mode >= 0 && mode < kDrawModeCount ? kDrawModes[mode] : kDrawModes[int(kFallbackMode)];
}

// Whether the mode draws with its own routines (lines, nodes, its filler or its thread entry).
constexpr bool DrawsItself(const DrawModeInfo& m) {
    return m.route != Route::Triangles || m.filler != nullptr || m.threadEntry != nullptr;
}

// The row whose triangle attributes (filler, colours, order, image) the dispatcher uses.
constexpr const DrawModeInfo& TriangleRow(int mode) {
    const DrawModeInfo& m = ModeInfo(mode);
    return m.filler ? m : kDrawModes[int(kFallbackMode)];
}

// The depth pre-passes give every cell a value that depends only on the triangles over it, so
// they can run over each worker's region on its own, with the cells of the whole-area pass.
constexpr bool RegionPrepass(Prepass p) { return p == Prepass::Nearest || p == Prepass::Layers; }

// The pre-pass that runs this frame: none while the mode's own drawing is not built.
constexpr Prepass ActivePrepass(int mode) {
    const DrawModeInfo& m = ModeInfo(mode);
    return DrawsItself(m) ? m.prepass : Prepass::None;
}

constexpr int WorkerCount(WorkerLayout layout) {
    switch (layout) {
    case WorkerLayout::TwoBands: return 2;
    case WorkerLayout::FrameThread: return 0;
    case WorkerLayout::Quadrants: return 4;
    }
    return 0;
}

// Depth clear bits by kind; a layered depth buffer clears all four slots of every pixel.
constexpr uint32_t kDepthClearInteger = 327680000;     // 0x13880000, 5000 in 16.16
constexpr uint32_t kDepthClearFloatBits = 0x45BB80CD;  // 6000.1f
constexpr uint32_t DepthClearValue(DepthKind kind) {
    return kind == DepthKind::Integer ? kDepthClearInteger : kDepthClearFloatBits;
}
constexpr int DepthSlots(DepthKind kind) { return kind == DepthKind::FloatLayers ? 4 : 1; }

namespace draw_modes_check {
constexpr bool RowsInOrder() {
    for (int i = 0; i < kDrawModeCount; ++i)
        if (int(kDrawModes[i].mode) != i) return false;
    return true;
}
constexpr bool NamesPadded() {
    for (const DrawModeInfo& m : kDrawModes)
        if (std::string_view(m.name).size() != kModeNameLength) return false;
    return true;
}
// Workers may only clear when they cover the whole area and nothing is drawn before them; a
// pre-pass must be one they can run over their own regions or the shadow points (which draw
// nothing). Whether a thread entry of its own allows it is the frame driver's to decide (it lets
// the workers clear only in the modes it splits into row pieces); a function's address is not a
// constant in every build (sanitizers keep null checks of it), so it is not tested here.
constexpr bool WorkerClearsSound() {
    for (const DrawModeInfo& m : kDrawModes)
        if (m.workersClear &&
            (m.workers == WorkerLayout::FrameThread ||
             (m.prepass != Prepass::None && m.prepass != Prepass::Shadow && !RegionPrepass(m.prepass))))
            return false;
    return true;
}
// Every row says what it routes to: a line kind exactly for the edge modes.
constexpr bool RoutesComplete() {
    for (const DrawModeInfo& m : kDrawModes)
        if ((m.route == Route::Edges) != (m.line != LineKind::None)) return false;
    return true;
}
static_assert(RowsInOrder(), "row i of kDrawModes describes draw mode i");
static_assert(NamesPadded(), "mode names are 36 characters");
static_assert(WorkerClearsSound());
static_assert(RoutesComplete());
}  // namespace draw_modes_check
