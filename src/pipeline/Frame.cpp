// Frame driver: clears, transforms, pre-passes, the render workers and the overlays of one frame.
//
// Sections: state | raster target | motion blur | pre-pass walk | fragments | frame
#include <algorithm>
#include <cstdlib>
#include <emmintrin.h>
#include <utility>

#include "app/App.h"
#include "app/Input.h"
#include "app/platform/Platform.h"
#include "material/Material.h"
#include "pipeline/Overlays.h"
#include "pipeline/Pipeline.h"
#include "raster/ScanConvert.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "mesh/MeshEdit.h"

PipelineState gPipeline;
ViewState gView;

// ---- state ----

void ResetPipeline() {
    std::free(gPipeline.fragmentArray);
    gPipeline = PipelineState{};
    gPipeline.nextModelPosition[0] = gPipeline.nextModelPosition[1] = 200;
    gPipeline.nextModelDepth = 200;
    gPipeline.nextModelScale = 200;
    gView = ViewState{};
    gView.zoom = float(gFrame.renderHeight / 2);   // H is even, so this is exact
}

// ---- raster target ----

void PrepareRasterTarget() {
    RasterTarget& t = gPipeline.rasterTarget;
    t.screen = gFrame.screenBuffer;
    t.depth = gFrame.depthBuffer;
    t.secondDepth = reinterpret_cast<float*>(gFrame.secondDepthBuffer);
    t.width = gFrame.renderWidth;
    t.height = gFrame.renderHeight;
    t.image = gMaterial.textureImage;   // the dispatcher picks the single image per mode
    t.texture = gMaterial.textureImage;
    t.environment = gMaterial.environmentMap;
    t.bump = gMaterial.bumpMap;
    t.lights = gMaterial.lightVectors;
}

// ---- motion blur ----

// In place, four pixels at a time in memory order: the groups above and to the left already hold
// new values, those below and to the right still the old ones. Left and right are the neighbouring
// groups of four, which at a row end belong to the neighbouring row.
void BlurScreenBuffer() {
    uint32_t* screen = gFrame.screenBuffer;
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    if (!screen || width <= 0 || height < 4) return;
    std::fill(screen, screen + width, 0u);
    const __m128i one = _mm_set1_epi8(1);
    const size_t groups = size_t(width) * (height - 4) / 4;
    uint32_t* p = screen + width;
    for (size_t g = 0; g < groups; ++g, p += 4) {
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - width));
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + width));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 4));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const __m128i mean = _mm_avg_epu8(_mm_avg_epu8(below, above), _mm_avg_epu8(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_subs_epu8(mean, one));
    }
    std::fill(screen + size_t(height - 3) * width, screen + size_t(height - 2) * width, 0u);
}

// ---- pre-pass walk ----

namespace {

// The triangle walk shared by the three pre-passes: 22.10 edges with truncating slopes, float
// depths stepped by float quotients, rows yA .. yC-1, span ends by arithmetic shift. Row 0 is
// never touched. A span clipped at the left edge stops at clippedRightLimit (W - 1 for the depth
// passes, W for the fragment count); an unclipped one at W.
template <class Visit>
void WalkPrepassTriangle(const int16_t x[3], const int16_t y[3], const float z[3], int clippedRightLimit,
                         Visit&& visit) {
    const int width = gFrame.renderWidth, height = gFrame.renderHeight;
    int o[3];
    SortOrderByY(y, o);
    const int xA = x[o[0]], xB = x[o[1]], xC = x[o[2]];
    const int yA = y[o[0]], yB = y[o[1]], yC = y[o[2]];
    const float zA = z[o[0]], zB = z[o[1]], zC = z[o[2]];
    if ((xA < 0 && xB < 0 && xC < 0) || (yA < 0 && yB < 0 && yC < 0)) return;

    auto slope = [](int d, int n) { return n != 0 ? (d * 1024) / n : 0; };
    auto depthSlope = [](float d, int n) { return n != 0 ? d / float(n) : 0.0f; };
    const int32_t sAC = slope(xC - xA, yC - yA), sAB = slope(xB - xA, yB - yA), sBC = slope(xC - xB, yC - yB);
    const float dAC = depthSlope(zC - zA, yC - yA), dAB = depthSlope(zB - zA, yB - yA);
    const float dBC = depthSlope(zC - zB, yC - yB);

    auto span = [&](int row, int xL, float zL, int xR, float zR) {
        if (row <= 0 || row >= height || xL == xR) return;
        if (xL > xR) {
            std::swap(xL, xR);
            std::swap(zL, zR);
        }
        if (xL >= width || xR <= 0) return;
        const float dz = (zR - zL) / float(xR - xL);
        if (xL <= 0) {
            zL += float(-xL) * dz;
            xL = 0;
            xR = std::min(xR, clippedRightLimit);
        } else {
            xR = std::min(xR, width);
        }
        const size_t rowStart = size_t(row) * width;
        float zp = zL;
        for (int px = xL; px < xR; ++px, zp += dz) visit(rowStart + px, zp);
    };

    int32_t xLong = xA * 1024, xShort = xA * 1024;
    float zLong = zA, zShort = zA;
    int row = yA;
    // Rows at or below H draw nothing, and rows only grow: the walk can stop there.
    for (; row < yB && row < height; ++row) {
        span(row, xLong >> 10, zLong, xShort >> 10, zShort);
        xLong += sAC;
        zLong += dAC;
        xShort += sAB;
        zShort += dAB;
    }
    if (yB >= height) return;
    row = yB;
    xShort = xB * 1024;
    zShort = zB;
    for (; row < yC && row < height; ++row) {
        span(row, xLong >> 10, zLong, xShort >> 10, zShort);
        xLong += sAC;
        zLong += dAC;
        xShort += sBC;
        zShort += dBC;
    }
}

float* FloatDepth() { return reinterpret_cast<float*>(gFrame.depthBuffer); }

}  // namespace

void DepthPrepassNearest(const int16_t x[3], const int16_t y[3], const float z[3]) {
    float* depth = FloatDepth();
    WalkPrepassTriangle(x, y, z, gFrame.renderWidth - 1, [depth](size_t cell, float zp) {
        if (zp < depth[cell]) depth[cell] = zp;
    });
}

// Each pixel keeps its four nearest depths in ascending order; an equal depth goes after the
// stored one, and the farthest of five falls out.
void DepthPrepassLayers(const int16_t x[3], const int16_t y[3], const float z[3]) {
    float* depth = FloatDepth();
    WalkPrepassTriangle(x, y, z, gFrame.renderWidth - 1, [depth](size_t cell, float zp) {
        float* d = depth + cell * 4;
        if (!(zp < d[3])) return;
        int slot = 3;
        while (slot > 0 && zp < d[slot - 1]) {
            d[slot] = d[slot - 1];
            --slot;
        }
        d[slot] = zp;
    });
}

void CountFragments(const int16_t x[3], const int16_t y[3]) {
    const float noDepth[3] = {0.0f, 0.0f, 0.0f};
    uint8_t* counts = gFrame.fragmentCounts;
    WalkPrepassTriangle(x, y, noDepth, gFrame.renderWidth, [counts](size_t cell, float) {
        if (counts[cell] < 255) ++counts[cell];
    });
}

// ---- fragments ----

// Sixteen counts at a time by sums of absolute differences against 0.
uint64_t SumFragmentCounts(const uint8_t* counts, size_t cells) {
    __m128i sums = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= cells; i += 16)
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)),
                                                _mm_setzero_si128()));
    uint64_t total = uint64_t(_mm_cvtsi128_si64(sums)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    for (; i < cells; ++i) total += counts[i];
    return total;
}

uint64_t SumFragmentCounts() {
    return SumFragmentCounts(gFrame.fragmentCounts, size_t(gFrame.renderWidth) * size_t(gFrame.renderHeight));
}

bool ReserveFragments(uint64_t total) {
    gPipeline.fragmentArray = nullptr;
    if (total > 0 && total <= kMaxFragmentTotal)
        gPipeline.fragmentArray = static_cast<float*>(std::malloc(size_t(total) * sizeof(float)));
    if (gPipeline.fragmentArray) return true;
    // Shown once, not on every frame that cannot get the array.
    if (total > 0 && !gPipeline.memoryFailShown) {
        PlatformMessageBox("Memory fail.");
        gPipeline.memoryFailShown = true;
    }
    return false;
}

void BuildFragmentStarts(const uint8_t* counts, uint32_t* starts, uint32_t pixelCount) {
    uint32_t position = 0;
    for (uint32_t i = 0; i < pixelCount; ++i) {
        const uint32_t c = counts[i];
        starts[i] = c > 0 ? position + 1 : 0;
        position += c;
    }
}

namespace {

// Screen positions and float depths of one triangle, as the dispatcher rounds them.
struct PrepassTriangle {
    int16_t x[3], y[3];
    float z[3];
};

PrepassTriangle PrepassVertices(const Triangle& t) {
    PrepassTriangle p;
    const uint16_t index[3] = {t.i0, t.i1, t.i2};
    for (int j = 0; j < 3; ++j) {
        const Vec3f& v = gMesh.viewVertices[index[j]];
        RoundScreenPosition(v, &p.x[j], &p.y[j]);
        p.z[j] = v.z;
    }
    return p;
}

bool MeshDrawable() { return gMesh.triangles && gMesh.viewVertices; }

// Counts, allocates and fills the fragment array and the start table. With no fragments, or when
// the allocation fails, no array exists and every count and start is 0, so nothing names a slot.
void PrepareFragments() {
    const uint32_t cells = uint32_t(gFrame.renderWidth) * gFrame.renderHeight;
    FillCells(gFrame.fragmentCounts, cells / 4, 0);
    if (MeshDrawable()) {
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const PrepassTriangle p = PrepassVertices(gMesh.triangles[t]);
            CountFragments(p.x, p.y);
        }
    }
    const uint64_t total = SumFragmentCounts();
    if (!ReserveFragments(total)) {
        gPipeline.fragmentTotal = 0;
        FillCells(gFrame.fragmentCounts, cells / 4, 0);
        FillCells(gFrame.secondDepthBuffer, cells, 0);
        return;
    }
    gPipeline.fragmentTotal = uint32_t(total);   // at most kMaxFragmentTotal
    FillCells(gPipeline.fragmentArray, uint32_t(total), kFragmentFillBits);
    BuildFragmentStarts(gFrame.fragmentCounts, gFrame.secondDepthBuffer, cells);
}

void ReleaseFragments() {
    std::free(gPipeline.fragmentArray);
    gPipeline.fragmentArray = nullptr;
}

// The depth-peeling threads: each runs both passes over its quadrant of the fragment lists.
PeelScene gPeelScene;

void RunPeelQuadrant(int quadrant) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    const FragmentLists lists{gFrame.fragmentCounts, gFrame.secondDepthBuffer, gPipeline.fragmentArray};
    PeelQuadrant(quadrant, gPeelScene, lists, gPipeline.rasterTarget);
}

void RunPeelingThreads() {
    if (!gPipeline.fragmentArray || !MeshDrawable()) return;
    static_assert(sizeof(Triangle) == 3 * sizeof(uint16_t), "a triangle is three 16-bit indices");
    gPeelScene = {BuildPeelVertexTable(), &gMesh.triangles[0].i0, gMesh.triangleCount};
    PlatformRunWorkers(4, RunPeelQuadrant);
}

// The element being dragged in an edit view is shown at the pointer before the drag ends.
void ApplyDragPreview() {
    if (!gMeshEdit.dragPreviewActive || !gMesh.viewVertices) return;
    const float dx = float(gMeshEdit.editDragCurrent[0] - gMeshEdit.editDragStart[0]);
    const float dy = float(gMeshEdit.editDragCurrent[1] - gMeshEdit.editDragStart[1]);
    const int count = std::clamp(gMeshEdit.dragVertexCount, 0, 3);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = gMeshEdit.dragVertices[i];
        if (v >= gMesh.vertexCount) continue;   // a selection left over from a previous mesh
        gMesh.viewVertices[v].x += dx;
        gMesh.viewVertices[v].y += dy;
    }
}

// Render workers by mode: two row bands for 0 to 8, none (the frame thread draws) for 9 to 14,
// four quadrants for 15 to 20. Any other mode is drawn as mode 2.
int WorkerCount(int mode) {
    if (mode >= 9 && mode <= 14) return 0;
    if (mode >= 15 && mode <= 20) return 4;
    return 2;
}

bool FloatDepthMode(int mode) { return mode == 9 || mode == 10 || (mode >= 13 && mode <= 20); }

uint32_t DepthClearValue(int mode) { return FloatDepthMode(mode) ? kDepthClearFloatBits : kDepthClearInteger; }

// In the modes whose workers between them cover the render area and that draw nothing before
// the workers start, each worker clears its own region of the screen and depth buffers (and the
// second depth buffer of mode 15) before it draws: the same cells get the same values as from the
// frame thread's clear, in parallel. Motion blur reads across the regions and stays on the frame
// thread, as do the modes with pre-passes.
bool WorkersClear(int mode) {
    return ButtonState(Button::MotionBlur) == OnOff::Off && ((mode >= 0 && mode <= 8) || mode == 15 || mode == 16);
}

void ClearRegion(const WorkerBand& band, int mode) {
    const int width = gFrame.renderWidth;
    const uint32_t columns = uint32_t(band.colHi - band.colLo), depthClear = DepthClearValue(mode);
    for (int y = band.rowLo; y < band.rowHi; ++y) {
        const size_t start = size_t(y) * width + band.colLo;
        FillCells(gFrame.screenBuffer + start, columns, 0);
        FillCells(gFrame.depthBuffer + start, columns, depthClear);
        if (mode == 15) FillCells(gFrame.secondDepthBuffer + start, columns, depthClear);
    }
}

// Mode 0's backdrop and shadows go in the same way: each worker draws them in its own rows after
// the clear and before the mesh, the same cells in the same order as one pass over the whole area.
void ClearAndDispatch(int workerIndex) {
    const int mode = CurrentDrawMode();
    const WorkerBand band = WorkerBandFor(mode, workerIndex, gFrame.renderWidth, gFrame.renderHeight);
    if (WorkersClear(mode)) ClearRegion(band, mode);
    if (mode == 0) DrawShadowPass(band);
    DispatchTriangles(workerIndex);
}

}  // namespace

// ---- frame ----

void RenderFrame() {
    const int mode = CurrentDrawMode();
    const uint32_t cells = uint32_t(gFrame.renderWidth) * gFrame.renderHeight;

    const bool workersClear = WorkersClear(mode);
    if (!workersClear) {
        if (ButtonState(Button::MotionBlur) == OnOff::On) BlurScreenBuffer();
        else FillCells(gFrame.screenBuffer, cells, 0);
        const uint32_t depthClear = DepthClearValue(mode);
        FillCells(gFrame.depthBuffer, mode == 19 ? 4 * cells : cells, depthClear);
        if (mode == 15) FillCells(gFrame.secondDepthBuffer, cells, depthClear);
    }

    gPipeline.rotationMatrix = BuildRotationMatrix(gView.angleX, gView.angleY, gView.angleZ);
    TransformVertices();
    RotateNormals();
    if (mode == 0) ProjectShadowPoints();
    ApplyDragPreview();
    CentreViewVertices();
    PrepareRasterTarget();

    if (mode == 20) PrepareFragments();
    if ((mode >= 17 && mode <= 19) && MeshDrawable()) {
        for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
            const PrepassTriangle p = PrepassVertices(gMesh.triangles[t]);
            if (mode == 19) DepthPrepassLayers(p.x, p.y, p.z);
            else DepthPrepassNearest(p.x, p.y, p.z);
        }
    }

    const int workers = WorkerCount(mode);
    if (mode == 20) RunPeelingThreads();
    else if (workers == 0) DispatchTriangles(0);
    else PlatformRunWorkers(workers, workersClear || mode == 0 ? ClearAndDispatch : DispatchTriangles);

    if (mode == 20) ReleaseFragments();

    if (ButtonState(Button::DrawNormals) != DrawNormals::Off) DrawNormalsOverlay();
    // The Bezier control net and its handles go here (PickBuffer cleared first) once patch objects exist.
    if (ButtonState(Button::SetTriArea) == OnOff::On) DrawTriangulationArea();
    // The box of the current profile segment goes here once the profile surfaces exist.
}
