// Mode 0's pass before the mesh: the textured backdrop and one planar shadow per mesh triangle, band by band.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

#include "pipeline/DrawModes.h"
#include "pipeline/FrameBuffers.h"
#include "material/Material.h"
#include "pipeline/Pipeline.h"
#include "pipeline/SplitPieces.h"
#include "raster/ShadowMask.h"
#include "scene/Mesh.h"

namespace {

constexpr int16_t kBackdropDepth = 5500;
constexpr uint32_t kShadowColour = 0xFFAFAFAF;   // subtracted: 175 from blue, green and red, 255 from byte 3

// Shadow points of the mesh vertices, one frame at a time (on the frame thread or a range per
// worker); 16-bit indices never reach past them.
int16_t shadowX[65536], shadowY[65536];
uint32_t gShadowPointCount;
constexpr float kShadowLimit = 1.0e9f;   // far beyond 16 bits, well inside 32

ScreenVertex BackdropVertex(int x, int y, int u, int v) {
    ScreenVertex s{};
    s.x = int16_t(x);
    s.y = int16_t(y);
    s.z = kBackdropDepth;
    s.u = int16_t(u);
    s.v = int16_t(v);
    return s;
}

// Two triangles over the render area at depth 5500: the texture's column runs down the screen and
// its row across, so the image appears mirrored about its diagonal. They meet along the diagonal
// and cover columns 1 .. W-1 of rows 1 .. H-1 (here those of the band).
void DrawBackdrop(const RasterTarget& target, const WorkerBand& band) {
    const int w = target.width, h = target.height;
    const ScreenVertex topLeft = BackdropVertex(1, 1, 1, 1), topRight = BackdropVertex(w, 1, 1, 511);
    const ScreenVertex bottomLeft = BackdropVertex(1, h, 511, 1), bottomRight = BackdropVertex(w, h, 511, 511);
    FillTexturedTriangle(&topLeft, &topRight, &bottomLeft, band, target, 0);
    FillTexturedTriangle(&topRight, &bottomRight, &bottomLeft, band, target, 0);
}

// Screen coordinate of a shadow point: rounded to nearest (halves to even), the integer centre
// added, saturated to 16 bits. The float is limited first so that no value leaves the 32-bit
// range (the saturated result is the same); a non-number goes to -32768.
int16_t ShadowCoordinate(float q, int centre) {
    __m128 v = _mm_max_ss(_mm_set_ss(q), _mm_set_ss(-kShadowLimit));
    v = _mm_min_ss(v, _mm_set_ss(kShadowLimit));
    const int rounded = _mm_cvtss_si32(v);
    return int16_t(std::clamp(rounded + centre, -32768, 32767));
}

// The shadow of view position P (centre not yet added) cast from the spot light S onto the plane p:
// D' = (P - S) normalised with the fast reciprocal square root, a = p . (D', 1), b = p . (P, 1),
// Q = a P + b D'.
void ProjectShadowPoint(const Vec3f& position, int centreX, int centreY, int16_t* x, int16_t* y) {
    const float* p = gMaterial.shadowLightDirection;
    const float* s = gMaterial.spotLightPosition;
    Vec3f d{position.x - s[0], position.y - s[1], position.z - s[2]};
    Normalize(&d);
    const float a = p[0] * d.x + p[1] * d.y + p[2] * d.z + p[3];
    const float b = p[0] * position.x + p[1] * position.y + p[2] * position.z + p[3];
    *x = ShadowCoordinate(a * position.x + b * d.x, centreX);
    *y = ShadowCoordinate(a * position.y + b * d.y, centreY);
}

// The cleared render area with the backdrop drawn over it. It is the same picture in every frame
// of one area size and texture, so it is drawn once; each worker then copies its rows of it in
// place of the clear and the backdrop (same cells, same values), which costs about what the
// clear alone costs.
struct BackdropCache {
    uint32_t* screen;
    uint32_t* depth;
    int width, height;
    bool inUse;                      // this frame's workers copy it instead of clearing and drawing
    // The depth cells are the clear value in row 0 and column 0 and one backdrop depth everywhere
    // else (as the two triangles give them): then they are filled by rows instead of copied.
    bool depthByRows;
    uint32_t backdropDepth;
    uint32_t texture[kImageCells];   // the texture it was drawn from
};
BackdropCache gBackdrop;

bool BackdropCurrent(const RasterTarget& target) {
    return gBackdrop.screen && gBackdrop.width == target.width && gBackdrop.height == target.height &&
           std::memcmp(gBackdrop.texture, target.texture, sizeof gBackdrop.texture) == 0;
}

bool DrawBackdropCache(const RasterTarget& target) {
    std::free(gBackdrop.screen);
    std::free(gBackdrop.depth);
    const size_t cells = size_t(target.width) * size_t(target.height);
    gBackdrop.screen = static_cast<uint32_t*>(std::malloc(cells * sizeof(uint32_t)));
    gBackdrop.depth = static_cast<uint32_t*>(std::malloc(cells * sizeof(uint32_t)));
    if (!gBackdrop.screen || !gBackdrop.depth) {
        std::free(gBackdrop.screen);
        std::free(gBackdrop.depth);
        gBackdrop.screen = gBackdrop.depth = nullptr;
        return false;
    }
    gBackdrop.width = target.width;
    gBackdrop.height = target.height;
    std::memcpy(gBackdrop.texture, target.texture, sizeof gBackdrop.texture);
    FillCells(gBackdrop.screen, uint32_t(cells), 0);
    FillCells(gBackdrop.depth, uint32_t(cells), DepthClearValue(DepthKind::Integer));
    RasterTarget cache = target;
    cache.screen = gBackdrop.screen;
    cache.depth = gBackdrop.depth;
    cache.image = target.texture;
    DrawBackdrop(cache, {0, target.height, 0, target.width, false});

    const int w = target.width, h = target.height;
    const uint32_t clear = DepthClearValue(DepthKind::Integer);
    gBackdrop.backdropDepth = w > 1 && h > 1 ? gBackdrop.depth[w + 1] : clear;
    gBackdrop.depthByRows = true;
    for (int y = 0; y < h && gBackdrop.depthByRows; ++y)
        for (int x = 0; x < w; ++x)
            if (gBackdrop.depth[size_t(y) * w + x] != (x >= 1 && y >= 1 ? gBackdrop.backdropDepth : clear)) {
                gBackdrop.depthByRows = false;
                break;
            }
    return true;
}

}  // namespace

void PrepareBackdrop(bool workersClear) {
    const RasterTarget& target = gPipeline.rasterTarget;
    gBackdrop.inUse = workersClear && target.screen && target.depth && target.texture &&
                      (BackdropCurrent(target) || DrawBackdropCache(target));
}

namespace {

// The kept depth cells of the band's rows.
void CopyBackdropDepthRows(const WorkerBand& band) {
    const size_t first = size_t(band.rowLo) * size_t(gBackdrop.width);
    const size_t cells = size_t(band.rowHi - band.rowLo) * size_t(gBackdrop.width);
    if (!gBackdrop.depthByRows) {
        std::memcpy(gFrame.depthBuffer + first, gBackdrop.depth + first, cells * sizeof(uint32_t));
        return;
    }
    const uint32_t clear = DepthClearValue(DepthKind::Integer), w = uint32_t(gBackdrop.width);
    for (int y = band.rowLo; y < band.rowHi; ++y) {
        uint32_t* row = gFrame.depthBuffer + size_t(y) * w;
        row[0] = clear;
        FillCells(row + 1, w - 1, y == 0 ? clear : gBackdrop.backdropDepth);
    }
}

}  // namespace

void EndBackdrop() { gBackdrop.inUse = false; }

void StartShadowPoints() { gShadowPointCount = gMesh.viewVertices ? gMesh.vertexCount : 0; }

void ProjectShadowPoints() {
    StartShadowPoints();
    ProjectShadowPointRange(0, gShadowPointCount);
}

// Four vertices at a time, one per lane, with the float operations of ProjectShadowPoint in the
// same order (the vector reciprocal square root is the scalar one lane by lane), so every lane
// gives the point the single vertex would, wherever the range starts.
void ProjectShadowPointRange(uint32_t first, uint32_t end) {
    if (!gMesh.viewVertices) return;
    end = std::min<uint32_t>(end, gMesh.vertexCount);
    const int centreX = gFrame.renderWidth / 2, centreY = gFrame.renderHeight / 2;
    const float* p = gMaterial.shadowLightDirection;
    const float* s = gMaterial.spotLightPosition;
    const __m128 p0 = _mm_set1_ps(p[0]), p1 = _mm_set1_ps(p[1]), p2 = _mm_set1_ps(p[2]), p3 = _mm_set1_ps(p[3]);
    const __m128 sx = _mm_set1_ps(s[0]), sy = _mm_set1_ps(s[1]), sz = _mm_set1_ps(s[2]);
    const __m128 lo = _mm_set1_ps(-kShadowLimit), hi = _mm_set1_ps(kShadowLimit);
    const __m128i centre = _mm_setr_epi32(centreX, centreY, centreX, centreY);
    const Vec3f* v = gMesh.viewVertices;
    uint32_t k = first;
    for (; k + 4 <= end; k += 4) {
        const __m128 px = _mm_setr_ps(v[k].x, v[k + 1].x, v[k + 2].x, v[k + 3].x);
        const __m128 py = _mm_setr_ps(v[k].y, v[k + 1].y, v[k + 2].y, v[k + 3].y);
        const __m128 pz = _mm_setr_ps(v[k].z, v[k + 1].z, v[k + 2].z, v[k + 3].z);
        __m128 dx = _mm_sub_ps(px, sx), dy = _mm_sub_ps(py, sy), dz = _mm_sub_ps(pz, sz);
        const __m128 r = _mm_rsqrt_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
        dx = _mm_mul_ps(dx, r);
        dy = _mm_mul_ps(dy, r);
        dz = _mm_mul_ps(dz, r);
        const __m128 a = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(p0, dx), _mm_mul_ps(p1, dy)), _mm_mul_ps(p2, dz)), p3);
        const __m128 b = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(p0, px), _mm_mul_ps(p1, py)), _mm_mul_ps(p2, pz)), p3);
        // max first, so that a non-number becomes the lower limit as in ShadowCoordinate.
        auto limited = [&](__m128 q) { return _mm_min_ps(_mm_max_ps(q, lo), hi); };
        const __m128 qx = limited(_mm_add_ps(_mm_mul_ps(a, px), _mm_mul_ps(b, dx)));
        const __m128 qy = limited(_mm_add_ps(_mm_mul_ps(a, py), _mm_mul_ps(b, dy)));
        // x0 y0 x1 y1 and x2 y2 x3 y3, centred, saturated to 16 bits.
        const __m128i xy01 = _mm_add_epi32(_mm_cvtps_epi32(_mm_unpacklo_ps(qx, qy)), centre);
        const __m128i xy23 = _mm_add_epi32(_mm_cvtps_epi32(_mm_unpackhi_ps(qx, qy)), centre);
        alignas(16) int16_t xy[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(xy), _mm_packs_epi32(xy01, xy23));
        for (int j = 0; j < 4; ++j) {
            shadowX[k + j] = xy[2 * j];
            shadowY[k + j] = xy[2 * j + 1];
        }
    }
    for (; k < end; ++k) ProjectShadowPoint(v[k], centreX, centreY, &shadowX[k], &shadowY[k]);
}

bool ShadowPointsReady() { return gMesh.triangles && gShadowPointCount == gMesh.vertexCount; }

void BinShadowSlice(int slice, int slices) {
    if (ShadowPointsReady())
        BinTriangleSlice(slice, slices, gMesh.triangles, gMesh.triangleCount, shadowX, shadowY, PieceLists::Shadows);
}

namespace {

// Clears the band's rows of the shadow mask and marks the shadows of the listed triangles (of
// every triangle without runs) in them.
void MarkShadows(const WorkerBand& band, const RasterTarget& target, const TriangleRun* runs, int runCount) {
    const size_t rowStart = size_t(band.rowLo) * size_t(target.width);
    const uint32_t cells = uint32_t(band.rowHi - band.rowLo) * uint32_t(target.width);
    std::memset(gFrame.shadowMask + rowStart, 0, cells);
    // Shadow points exist for the vertices projected this frame; a mesh without them casts none.
    if (!ShadowPointsReady()) return;
    const auto mark = [&](uint32_t t) {
        const Triangle& tri = gMesh.triangles[t];
        const int16_t x[3] = {shadowX[tri.i0], shadowX[tri.i1], shadowX[tri.i2]};
        const int16_t y[3] = {shadowY[tri.i0], shadowY[tri.i1], shadowY[tri.i2]};
        FillShadowTriangle(x, y, band, target, gFrame.shadowMask);
    };
    if (runs) {
        for (int r = 0; r < runCount; ++r)
            for (uint32_t i = 0; i < runs[r].count; ++i) mark(runs[r].triangles[i]);
        return;
    }
    // The filler's own row rejection, taken first: a worker spends little on the shadows of the
    // other band.
    const int top = std::max(1, band.rowLo), end = std::min(target.height, band.rowHi);
    for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
        const Triangle& tri = gMesh.triangles[t];
        const int16_t y0 = shadowY[tri.i0], y1 = shadowY[tri.i1], y2 = shadowY[tri.i2];
        if (std::max({y0, y1, y2}) <= top || std::min({y0, y1, y2}) >= end) continue;
        mark(t);
    }
}

RasterTarget ShadowTarget() {
    RasterTarget target = gPipeline.rasterTarget;
    target.image = target.texture;
    return target;
}

}  // namespace

void DrawShadowPass(const WorkerBand& band, const TriangleRun* runs, int runCount) {
    const RasterTarget target = ShadowTarget();
    if (!target.screen || !target.depth || !gFrame.shadowMask) return;
    if (!gBackdrop.inUse) DrawBackdrop(target, band);   // else copied in place of the clear
    MarkShadows(band, target, runs, runCount);
    ApplyShadowMask(kShadowColour, band, target, gFrame.shadowMask);
}

bool DrawShadowedBackdropRows(const WorkerBand& band, const TriangleRun* runs, int runCount) {
    if (!gBackdrop.inUse) return false;
    const RasterTarget target = ShadowTarget();
    const size_t first = size_t(band.rowLo) * size_t(gBackdrop.width);
    const size_t cells = size_t(band.rowHi - band.rowLo) * size_t(gBackdrop.width);
    if (!gFrame.shadowMask) {
        std::memcpy(gFrame.screenBuffer + first, gBackdrop.screen + first, cells * sizeof(uint32_t));
    } else {
        MarkShadows(band, target, runs, runCount);
        DarkenMarkedCells(kShadowColour, gBackdrop.screen + first, gFrame.screenBuffer + first,
                          gFrame.shadowMask + first, cells);
    }
    CopyBackdropDepthRows(band);
    return true;
}

void DrawShadowsThenMesh(int workerIndex) {
    DrawShadowPass(WorkerBandFor(0, workerIndex, gFrame.renderWidth, gFrame.renderHeight));
    DispatchTriangles(workerIndex);
}
