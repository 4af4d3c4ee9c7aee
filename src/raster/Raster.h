// The contract between the frame pipeline and the rasterizers: vertex, band and target records,
// the fixed-point formats, and every filler and line routine. Fillers never read scene state.
#pragma once
#include <cstdint>
#include "base/Base.h"

// Float copy of a light for the per-pixel fillers: four vectors of four floats (blue, green,
// red, fourth), 64 bytes apart.
struct alignas(16) LightVector {
    float direction[4];          // x, y, z, 0
    float diffuse[4];            // diffuse / 2
    float ambient[4];            // ambient / 2
    float specular[4];
};
static_assert(sizeof(LightVector) == 64);

// Fixed-point formats i.f: signed 32-bit with f fraction bits; integer parts by arithmetic shift.
namespace Fixed {
constexpr int k24_8 = 8;     // positions, colours, texture coordinates, integer depths
constexpr int k22_10 = 10;   // edge x of the flat, Phong and pre-pass walks
constexpr int k25_7 = 7;     // depth of the textured Gouraud mode
constexpr int k16_16 = 16;   // line slopes
}

// One projected vertex with every attribute a mode may need; the dispatcher fills those of the
// current mode and each filler reads only its own.
struct ScreenVertex {
    int16_t x, y;        // rounded (halves to even), saturated
    int16_t z;           // integer depth: low 16 bits of the rounded projected depth
    uint16_t b, g, r;    // vertex colour 0..255
    int16_t u, v;        // TexCoord
    int16_t ex, ey;      // EnvCoord, r(N.x), r(N.y)
    float zf;            // float depth
    alignas(16) float n[4];  // rotated normal, fourth lane 0
};

// The Phong, glass and weighted-transparency shaders shade their queued pixels four at a time
// (SSE3, every processor) or eight at a time (AVX2); both give the same bits. The path is detected
// once when the program starts.
enum class ShadingPath { Sse3, Avx2 };
ShadingPath DetectShadingPath();          // the widest path this processor runs
void SetShadingPath(ShadingPath path);    // tests and benchmarks; only between frames
ShadingPath CurrentShadingPath();
inline bool WideShading() { return CurrentShadingPath() == ShadingPath::Avx2; }

// The extent of a triangle's three rounded screen positions.
struct TriangleBounds {
    int16_t xMin, xMax, yMin, yMax;
};

// The rectangle a worker owns: rows rowLo <= y < rowHi, columns colLo <= x < colHi.
struct WorkerBand {
    int rowLo, rowHi, colLo, colHi;
    bool quadrant;       // four-worker modes also reject and clip by columns
};

// Everything a filler writes or samples; set up once per frame by the frame driver.
struct RasterTarget {
    uint32_t* screen;          // W x H pixels
    void* depth;               // W x H cells: int32 or float by mode (four floats per pixel in mode 19)
    float* secondDepth;        // W x H floats (mode 15)
    int width, height;         // W, H
    const uint32_t* image;     // the 512 x 512 image of a single-image mode (texture or environment)
    const uint32_t* texture;   // TextureImage
    const uint32_t* environment;  // EnvironmentMap
    const uint8_t* bump;       // BumpMap
    const LightVector* lights; // the three LightVectors
};

// Triangle fillers: three vertices in dispatcher order, the band, the target and the one
// per-triangle colour (flat colour, or the material colour of mode 15; ignored elsewhere).
using TriangleFiller = void (*)(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                const WorkerBand& band, const RasterTarget& target, uint32_t colour);

void FillFlatTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillFlatTriangleFloatDepth(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillGouraudTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillTexturedTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillGouraudTexturedTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillBumpTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillBumpTexturedTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillDoubleTexturedTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillPhongTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillPhongTexturedTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
// Glass (plain and textured) and weighted transparency add every layer onto the picture and read,
// never write, the depth the frame driver prepared before the workers started.
void FillGlassTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillGlassTexturedTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);
void FillWeightedTriangle(const ScreenVertex*, const ScreenVertex*, const ScreenVertex*, const WorkerBand&, const RasterTarget&, uint32_t colour);

// One end of a span of the glass and weighted fillers: column, depth, texture coordinates (u, v
// unused by plain glass) and the interpolated normal (fourth lane 0), as the triangle walk has them.
struct NormalSpanEnd {
    int x;
    float z, u, v;
    float n[4];
};
void FillGlassSpan(int y, const NormalSpanEnd& e0, const NormalSpanEnd& e1, const WorkerBand&, const RasterTarget&);
void FillGlassTexturedSpan(int y, const NormalSpanEnd& e0, const NormalSpanEnd& e1, const WorkerBand&, const RasterTarget&);
void FillWeightedSpan(int y, const NormalSpanEnd& e0, const NormalSpanEnd& e1, const WorkerBand&, const RasterTarget&);

// Lines and nodes.
// Draws into any 32-bit image; both endpoints must lie inside it (no clipping).
void DrawLine2D(uint32_t* image, int rowWidth, int x0, int y0, int x1, int y1, uint32_t colour);
// The border of the rectangle with corners (x1, y1) and (x2, y2) as four DrawLine2D lines.
void DrawRectangleOutline(uint32_t* image, int rowWidth, int x1, int y1, int x2, int y2, uint32_t colour);
// Endpoints inside the render area (the caller checks). Colours are four float lanes b, g, r, 4th.
void DrawGouraudLine(int x0, int y0, const float colour0[4], float z0, int x1, int y1, const float colour1[4], float z1,
                     const RasterTarget& target);
// Rejects the line itself when an endpoint is outside the render area. Samples target.image.
void DrawTexturedLine(int x0, int y0, int z0, int u0, int v0, int x1, int y1, int z1, int u1, int v1,
                      const RasterTarget& target);
// Node pixels (white) for every projected vertex inside the render area.
void DrawNodes(const float* viewVertices /* x, y, z triples */, int count, const RasterTarget& target);
// The line routines drawing only in the rows a table marks (one byte per row of the image,
// nonzero = drawn; null = every row): each pixel of those rows gets exactly the writes, with the
// same values, that the routine over all rows gives it, so workers owning different rows drawn
// apart add up to the whole line.
void DrawLine2DInRows(uint32_t* image, int rowWidth, int x0, int y0, int x1, int y1, uint32_t colour,
                      const uint8_t* rowDrawn);
void DrawGouraudLineInRows(int x0, int y0, const float colour0[4], float z0, int x1, int y1, const float colour1[4],
                           float z1, const RasterTarget& target, const uint8_t* rowDrawn);
void DrawTexturedLineInRows(int x0, int y0, int z0, int u0, int v0, int x1, int y1, int z1, int u1, int v1,
                            const RasterTarget& target, const uint8_t* rowDrawn);

// Depth peeling (mode 20). The fragment lists of the render area: per pixel a count (0 to 255),
// a start (slot index + 1 into `slots`, 0 for a pixel without fragments) and that many
// consecutive float slots, nearest depth first once the depth pass has run.
struct FragmentLists {
    const uint8_t* counts;     // W x H
    const uint32_t* starts;    // W x H
    float* slots;
};
// The mesh as the peeling threads walk it: one screen vertex per mesh vertex and the triangles
// as index triples into that table.
struct PeelScene {
    const ScreenVertex* vertices;
    const uint16_t* triangles;   // 3 indices per triangle
    uint32_t triangleCount;
};
// One peeling thread: the depth pass over every triangle, then the shading pass, both confined to
// quadrant k. Writes only the fragment slots and the screen pixels of that quadrant.
void PeelQuadrant(int quadrant, const PeelScene& scene, const FragmentLists& fragments, const RasterTarget& target);
// The same over a band inside one quadrant (a piece of its rows, all its columns): spans are
// clipped at the quadrant's columns as in the whole quadrant, and rows above the band are stepped
// through, so the pieces of a quadrant together leave what PeelQuadrant leaves.
void PeelBand(const WorkerBand& band, const PeelScene& scene, const FragmentLists& fragments, const RasterTarget& target);
// Depth pass: sorts each covering fragment's depth into its pixel's list.
void FillPeelDepthTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                           const WorkerBand& band, const FragmentLists& fragments, const RasterTarget& target);
// Shading pass: adds each fragment's lit, textured colour, weighted by its layer, to the pixel.
void FillPeelShadeTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                           const WorkerBand& band, const FragmentLists& fragments, const RasterTarget& target);

// Planar shadows (mode 0), no depth test or write. The triangle marks its pixels in the shadow
// mask (rows 1 to H-1 of the band only, every column); once all triangles of a frame are marked,
// every marked pixel of the band loses the four byte amounts of `colour` (saturating at 0), so
// overlapping shadows darken a pixel only once. With the whole area as the band, the pass is the
// single pass over the render area.
void FillShadowTriangle(const int16_t x[3], const int16_t y[3], const WorkerBand& band, const RasterTarget& target,
                        uint8_t* shadowMask);
void ApplyShadowMask(uint32_t colour, const WorkerBand& band, const RasterTarget& target, const uint8_t* shadowMask);
