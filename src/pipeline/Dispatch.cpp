// Triangle dispatcher: screen vertices with the draw mode's attributes, handed to the mode's filler.
//
// What a mode routes where comes from its row of the draw-mode table, once per call: triangles go
// to the row's filler inside the worker's band, edges to the row's line routine, vertices to the
// node routine.
//
// Sections: per-vertex values | bands | triangle walk | edge walk | entry
#include <algorithm>
#include <cassert>
#include <cmath>
#include <emmintrin.h>

#include "material/Material.h"
#include "pipeline/DrawModes.h"
#include "pipeline/Pipeline.h"
#include "pipeline/SplitPieces.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

namespace {

// ---- per-vertex values ----

// Rounded to nearest (halves to even) and saturated; the limit is applied to the float first so
// that values beyond the 32-bit range saturate too, and a non-number becomes -32768.
inline int16_t RoundSaturate16(float f) {
    __m128 v = _mm_max_ss(_mm_set_ss(f), _mm_set_ss(-32768.0f));
    v = _mm_min_ss(v, _mm_set_ss(32767.0f));
    return int16_t(_mm_cvtss_si32(v));
}

// Integer depth: the 32-bit rounded depth of which only the low 16 bits are kept (it wraps).
inline int16_t WrappedDepth(float z) { return int16_t(uint16_t(uint32_t(RoundNearest(z)))); }

// Map coordinate r(c) = 255 c + 255, rounded; 0..510 for a unit normal.
inline float MapCoordinate(float c) { return 255.0f * c + 255.0f; }

// Row or column of a light-map texel. Limited to the map so that a normal longer than 1 (or a
// non-number, which converts to INT_MIN) can never read outside it.
inline int MapIndex(float c) { return std::clamp(RoundNearest(MapCoordinate(c)), 0, kImageSize - 1); }

inline uint32_t LightMapTexel(const Vec3f& n) {
    return gMaterial.lightMap[MapIndex(n.y) * kImageSize + MapIndex(n.x)];
}

// The spot light of the shadow mode: the diffuse triple is the constant term, the ambient one is
// weighted by d, and the channels come out rotated (blue from red, green from blue, red from green).
void SetSpotLightColour(const Vec3f& position, const Vec3f& normal, ScreenVertex* v) {
    const float* s = gMaterial.spotLightPosition;
    Vec3f toLight{s[0] - position.x, s[1] - position.y, s[2] - position.z};
    Normalize(&toLight);
    float d = Dot(normal, toLight);
    d = d > 0.0f ? d : 0.0f;
    float p = d;
    for (int i = 0; i < 5; ++i) p *= p;   // d^32
    const LightSource& light = gMaterial.lights[0];
    uint16_t c[3];
    for (int j = 0; j < 3; ++j) {
        const float value = p * float(light.specular[j]) + float(light.diffuse[j]) + d * float(light.ambient[j]);
        c[j] = uint16_t(RoundNearest(std::min(255.0f, value)));
    }
    v->b = c[2];
    v->g = c[0];
    v->r = c[1];
}

// SetSpotLightColour for vertices first .. end-1, four at a time with the same float operations
// in the same order (the vector reciprocal square root is the scalar one lane by lane; max and min
// pick exactly as the scalar comparisons do, also for non-numbers), the last ones alone.
void SetSpotLightColours(uint32_t first, uint32_t end, ScreenVertex* table) {
    const float* s = gMaterial.spotLightPosition;
    const __m128 sx = _mm_set1_ps(s[0]), sy = _mm_set1_ps(s[1]), sz = _mm_set1_ps(s[2]);
    const LightSource& light = gMaterial.lights[0];
    __m128 specular[3], diffuse[3], ambient[3];
    for (int j = 0; j < 3; ++j) {
        specular[j] = _mm_set1_ps(float(light.specular[j]));
        diffuse[j] = _mm_set1_ps(float(light.diffuse[j]));
        ambient[j] = _mm_set1_ps(float(light.ambient[j]));
    }
    const __m128 zero = _mm_setzero_ps(), limit = _mm_set1_ps(255.0f);
    const Vec3f* p = gMesh.viewVertices;
    const Vec3f* n = gMesh.viewVertexNormals;
    uint32_t k = first;
    for (; k + 4 <= end; k += 4) {
        __m128 dx = _mm_sub_ps(sx, _mm_setr_ps(p[k].x, p[k + 1].x, p[k + 2].x, p[k + 3].x));
        __m128 dy = _mm_sub_ps(sy, _mm_setr_ps(p[k].y, p[k + 1].y, p[k + 2].y, p[k + 3].y));
        __m128 dz = _mm_sub_ps(sz, _mm_setr_ps(p[k].z, p[k + 1].z, p[k + 2].z, p[k + 3].z));
        const __m128 r = _mm_rsqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
        dx = _mm_mul_ps(dx, r);
        dy = _mm_mul_ps(dy, r);
        dz = _mm_mul_ps(dz, r);
        const __m128 nx = _mm_setr_ps(n[k].x, n[k + 1].x, n[k + 2].x, n[k + 3].x);
        const __m128 ny = _mm_setr_ps(n[k].y, n[k + 1].y, n[k + 2].y, n[k + 3].y);
        const __m128 nz = _mm_setr_ps(n[k].z, n[k + 1].z, n[k + 2].z, n[k + 3].z);
        const __m128 d = _mm_max_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy)), _mm_mul_ps(nz, dz)), zero);
        __m128 power = d;
        for (int i = 0; i < 5; ++i) power = _mm_mul_ps(power, power);   // d^32
        alignas(16) int32_t c[3][4];
        for (int j = 0; j < 3; ++j) {
            const __m128 value =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(power, specular[j]), diffuse[j]), _mm_mul_ps(d, ambient[j]));
            _mm_store_si128(reinterpret_cast<__m128i*>(c[j]), _mm_cvtps_epi32(_mm_min_ps(value, limit)));
        }
        for (int i = 0; i < 4; ++i) {
            table[k + i].b = uint16_t(c[2][i]);
            table[k + i].g = uint16_t(c[0][i]);
            table[k + i].r = uint16_t(c[1][i]);
        }
    }
    for (; k < end; ++k) SetSpotLightColour(p[k], n[k], &table[k]);
}

void SetLightMapColour(const Vec3f& normal, ScreenVertex* v) {
    const uint32_t texel = LightMapTexel(normal);
    v->b = uint16_t(texel & 0xFF);
    v->g = uint16_t((texel >> 8) & 0xFF);
    v->r = uint16_t((texel >> 16) & 0xFF);
}

// Every attribute but the colours: the fillers read only those of their mode.
void SetVertexValues(uint32_t k, ScreenVertex* v) {
    const Vec3f& p = gMesh.viewVertices[k];
    const Vec3f& n = gMesh.viewVertexNormals[k];
    RoundScreenPosition(p, &v->x, &v->y);
    v->z = WrappedDepth(p.z);
    v->zf = p.z;
    v->n[0] = n.x;
    v->n[1] = n.y;
    v->n[2] = n.z;
    v->n[3] = 0.0f;
    v->ex = RoundSaturate16(MapCoordinate(n.x));
    v->ey = RoundSaturate16(MapCoordinate(n.y));
    if (gMesh.texCoords) {
        v->u = gMesh.texCoords[k].u;
        v->v = gMesh.texCoords[k].v;
    } else {
        v->u = v->v = 0;
    }
}

// Flat colour of the triangle-colour modes: the LightMap texel of the mean normal (extended precision), byte 3 set.
uint32_t TriangleColour(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    const int row = MeanMapIndex(a.n[1], b.n[1], c.n[1]), column = MeanMapIndex(a.n[0], b.n[0], c.n[0]);
    return gMaterial.lightMap[row * kImageSize + column] | 0xFF000000u;
}

// ---- bands ----

WorkerBand BandFor(WorkerLayout layout, int k, int width, int height) {
    switch (layout) {
    case WorkerLayout::Quadrants: {
        const int row = k / 2, column = k % 2;
        return {row * height / 2, (row + 1) * height / 2, column * width / 2, (column + 1) * width / 2, true};
    }
    case WorkerLayout::FrameThread: return {0, height, 0, width, false};
    case WorkerLayout::TwoBands: break;
    }
    return {k * (height / 2), k * (height / 2) + height / 2, 0, width, false};
}

// ---- triangle walk ----

// The fillers' own quick rejection, taken before the call so that a worker spends almost nothing on
// the triangles of the other bands: rows min y .. max y - 1 all outside the band, or (quadrants) all
// three x left of it or at or right of its right edge. For the band-less float flat filler the
// band is the whole render area, and a triangle this rejects has no row on screen, so nothing it
// would have drawn is lost.
inline bool MissesBand(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const WorkerBand& band) {
    const int top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
    if (bottom <= band.rowLo || top >= band.rowHi) return true;
    if (!band.quadrant) return false;
    return (a.x < band.colLo && b.x < band.colLo && c.x < band.colLo) ||
           (a.x >= band.colHi && b.x >= band.colHi && c.x >= band.colHi);
}

TriangleBounds BoundsOf(const Triangle& t) {
    int16_t x[3], y[3];
    RoundScreenPosition(gMesh.viewVertices[t.i0], &x[0], &y[0]);
    RoundScreenPosition(gMesh.viewVertices[t.i1], &x[1], &y[1]);
    RoundScreenPosition(gMesh.viewVertices[t.i2], &x[2], &y[2]);
    return {std::min({x[0], x[1], x[2]}), std::max({x[0], x[1], x[2]}), std::min({y[0], y[1], y[2]}),
            std::max({y[0], y[1], y[2]})};
}

// One table of screen vertices per worker: each vertex is converted once per worker and frame
// instead of once per triangle corner, with the same values. Only its own worker writes a table,
// so no lock is needed; 16-bit indices can never reach past it. The frame driver's split workers
// instead share one table that they convert together, a slice each, before any of them draws.
constexpr int kMaxWorkers = 4;
constexpr int kMaxVertices = 65536;
struct WorkerVertexTables {
    alignas(16) ScreenVertex tables[kMaxWorkers][kMaxVertices];
    alignas(16) ScreenVertex shared[kMaxVertices];
};
WorkerVertexTables gWorkerVertices;

bool MeshWalkable() { return gMesh.triangles && gMesh.viewVertices && gMesh.viewVertexNormals; }

void ConvertVertex(const DrawModeInfo& tm, uint32_t k, ScreenVertex* v) {
    SetVertexValues(k, v);
    if (tm.vertexColour == VertexColour::LightMap) SetLightMapColour(gMesh.viewVertexNormals[k], v);
    else if (tm.vertexColour == VertexColour::SpotLight)
        SetSpotLightColour(gMesh.viewVertices[k], gMesh.viewVertexNormals[k], v);
}

// The spot-lit vertices (mode 0) take their other values one by one and their colours four at a time.
void ConvertVertices(const DrawModeInfo& tm, uint32_t first, uint32_t end, ScreenVertex* table) {
    if (tm.vertexColour == VertexColour::SpotLight) {
        for (uint32_t k = first; k < end; ++k) SetVertexValues(k, &table[k]);
        SetSpotLightColours(first, end, table);
        return;
    }
    for (uint32_t k = first; k < end; ++k) ConvertVertex(tm, k, &table[k]);
}

// The split workers' triangles with their screen bounds, written a slice each with the shared
// vertex table: the depth pre-passes of a piece pass over the triangles that miss its columns by them.
TriangleBounds gSharedBounds[kMaxVertices];

// Triangle t to the filler, inside the band; `binned`: its bounds are known to meet the band.
inline void DrawTriangle(const DrawModeInfo& tm, const ScreenVertex* table, uint32_t t, const WorkerBand& band,
                         const RasterTarget& target, bool binned) {
    const Triangle& tri = gMesh.triangles[t];
    assert(tri.i0 < gMesh.vertexCount && tri.i1 < gMesh.vertexCount && tri.i2 < gMesh.vertexCount);
    const ScreenVertex &v0 = table[tri.i0], &v1 = table[tri.i1], &v2 = table[tri.i2];
    if (!binned && MissesBand(v0, v1, v2, band)) return;
    const uint32_t colour = tm.triangleColour ? TriangleColour(v0, v1, v2) : tm.colour;
    if (tm.reversed) tm.filler(&v2, &v1, &v0, band, target, colour);
    else tm.filler(&v0, &v1, &v2, band, target, colour);
}

void WalkTriangleList(const DrawModeInfo& tm, const ScreenVertex* table, const WorkerBand& band, RasterTarget target) {
    target.image = tm.image == ModeImage::Environment ? target.environment : target.texture;
    for (uint32_t t = 0; t < gMesh.triangleCount; ++t) DrawTriangle(tm, table, t, band, target, false);
}

void WalkTriangles(const DrawModeInfo& tm, int workerIndex, const WorkerBand& band, const RasterTarget& target) {
    if (!MeshWalkable()) return;
    ScreenVertex* table = gWorkerVertices.tables[std::clamp(workerIndex, 0, kMaxWorkers - 1)];
    ConvertVertices(tm, 0, gMesh.vertexCount, table);
    WalkTriangleList(tm, table, band, target);
}

// ---- edge walk ----

// What the line routines take from an endpoint: on the frame thread converted once per vertex
// and frame into a table, in the split once per end of each edge a worker draws, with the same values.
struct EdgeEnd {
    int16_t x, y;        // rounded screen position
    int16_t z;           // textured lines: depth rounded and saturated
    int16_t s, t;        // textured lines: the EnvCoord or the TexCoord, by the row's image
    uint32_t texel;      // Gouraud and simple lines: the LightMap texel of the normal
    float zf;            // Gouraud lines: the float depth
};
EdgeEnd gEdgeEnds[kMaxVertices];

bool EdgesWalkable() { return gMesh.edges && gMesh.viewVertices && gMesh.viewVertexNormals; }

EdgeEnd MakeEdgeEnd(const DrawModeInfo& m, uint32_t k) {
    const Vec3f& p = gMesh.viewVertices[k];
    const Vec3f& n = gMesh.viewVertexNormals[k];
    EdgeEnd e{};
    RoundScreenPosition(p, &e.x, &e.y);
    e.zf = p.z;
    if (m.line != LineKind::Textured) {
        e.texel = LightMapTexel(n);
        return e;
    }
    e.z = RoundSaturate16(p.z);
    if (m.image == ModeImage::Environment) {
        e.s = RoundSaturate16(MapCoordinate(n.x));
        e.t = RoundSaturate16(MapCoordinate(n.y));
    } else if (gMesh.texCoords) {
        e.s = gMesh.texCoords[k].u;
        e.t = gMesh.texCoords[k].v;
    }
    return e;
}

// The rows a walk draws: the whole area, or the stripes of kSplitStripeRows rows that one worker
// of the frame-thread split owns (stripe s belongs to worker s mod n).
struct RowStripes {
    int height;
    int shift;                                      // stripe s holds rows s << shift .. ((s + 1) << shift) - 1
    uint8_t owned[(kMaxScreenRows >> kSplitStripeShift) + 1];
    const uint8_t* rowDrawn;                        // the line routines' row table (null: every row)
    uint8_t rowTable[kMaxScreenRows];

    // Calls draw(rowLo, rowHi) for each owned stripe that meets rows top .. bottom (inclusive).
    template <class Draw>
    void ForOwned(int top, int bottom, Draw&& draw) const {
        top = std::max(top, 0);
        bottom = std::min(bottom, height - 1);
        if (top > bottom) return;
        for (int s = top >> shift, last = bottom >> shift; s <= last; ++s)
            if (owned[s]) draw(s << shift, std::min((s + 1) << shift, height));
    }
    // Most edges and triangles lie within one or two stripes: those are looked up without a loop.
    bool OwnsAny(int top, int bottom) const {
        top = std::max(top, 0);
        bottom = std::min(bottom, height - 1);
        if (top > bottom) return false;
        const int first = top >> shift, last = bottom >> shift;
        if (last - first <= 1) return (owned[first] | owned[last]) != 0;
        for (int s = first; s <= last; ++s)
            if (owned[s]) return true;
        return false;
    }
};

// One stripe of 2^30 rows: the whole area (render areas are far smaller).
void SetWholeArea(RowStripes* r, int height) {
    r->height = height;
    r->shift = 30;
    r->owned[0] = 1;
    r->rowDrawn = nullptr;
}

// Worker k of n; false when the area is too tall for the table (the frame driver does not split it).
bool SetWorkerStripes(RowStripes* r, int height, int worker, int workers) {
    if (height > kMaxScreenRows || workers <= 0) return false;
    r->height = height;
    r->shift = kSplitStripeShift;
    const int stripes = (height + kSplitStripeRows - 1) >> kSplitStripeShift;
    for (int s = 0; s < stripes; ++s) r->owned[s] = uint8_t(s % workers == worker);
    for (int y = 0; y < height; ++y) r->rowTable[y] = r->owned[y >> kSplitStripeShift];
    r->rowDrawn = r->rowTable;
    return true;
}

// One edge in the rows it owns, walked once over all of them.
void DrawEdge(const DrawModeInfo& m, const EdgeEnd& a, const EdgeEnd& b, const RowStripes& rows,
              const RasterTarget& target) {
    const int width = target.width, height = target.height;
    if (m.line == LineKind::Textured) {
        // Endpoint b first. The line routine rejects lines leaving the area.
        DrawTexturedLineInRows(b.x, b.y, b.z, b.s, b.t, a.x, a.y, a.z, a.s, a.t, target, rows.rowDrawn);
        return;
    }
    auto inside = [&](const EdgeEnd& e) { return e.x >= 0 && e.x < width && e.y >= 0 && e.y < height; };
    if (!inside(a) || !inside(b)) return;
    if (m.line == LineKind::Simple) {
        DrawLine2DInRows(target.screen, width, a.x, a.y, b.x, b.y, a.texel, rows.rowDrawn);
        return;
    }
    const uint32_t ta = a.texel, tb = b.texel;
    const float ca[4] = {float(ta & 0xFF), float((ta >> 8) & 0xFF), float((ta >> 16) & 0xFF), 1.0f};
    const float cb[4] = {float(tb & 0xFF), float((tb >> 8) & 0xFF), float((tb >> 16) & 0xFF), 1.0f};
    DrawGouraudLineInRows(a.x, a.y, ca, a.zf, b.x, b.y, cb, b.zf, target, rows.rowDrawn);
}

// The frame thread: every vertex converted once, then every edge in list order.
void WalkEdges(const DrawModeInfo& m, RasterTarget target) {
    target.image = m.image == ModeImage::Environment ? target.environment : target.texture;
    for (uint32_t k = 0; k < gMesh.vertexCount; ++k) gEdgeEnds[k] = MakeEdgeEnd(m, k);
    RowStripes whole;
    SetWholeArea(&whole, target.height);
    for (uint32_t i = 0; i < gMesh.edgeCount; ++i) {
        const Edge edge = gMesh.edges[i];
        DrawEdge(m, gEdgeEnds[edge.a], gEdgeEnds[edge.b], whole, target);
    }
}

// Each split worker's rounded vertex rows, filled before its walk: the test whether an edge or a
// triangle reaches the worker's stripes then reads two bytes per corner from a small table.
int16_t gVertexRows[kMaxRenderWorkers][kMaxVertices];

const int16_t* RoundVertexRows(int worker) {
    int16_t* row = gVertexRows[std::clamp(worker, 0, kMaxRenderWorkers - 1)];
    for (uint32_t k = 0; k < gMesh.vertexCount; ++k) row[k] = RoundSaturate16(gMesh.viewVertices[k].y);
    return row;
}

// A split worker: every edge in list order, passed over on the rounded rows of its ends alone
// unless it reaches one of the worker's stripes (a line's pixels lie in the rows between its ends).
void WalkEdgeStripes(const DrawModeInfo& m, const RowStripes& rows, const int16_t* vertexRow, RasterTarget target) {
    target.image = m.image == ModeImage::Environment ? target.environment : target.texture;
    for (uint32_t i = 0; i < gMesh.edgeCount; ++i) {
        const Edge edge = gMesh.edges[i];
        const int ya = vertexRow[edge.a], yb = vertexRow[edge.b];
        if (!rows.OwnsAny(std::min(ya, yb), std::max(ya, yb))) continue;
        DrawEdge(m, MakeEdgeEnd(m, edge.a), MakeEdgeEnd(m, edge.b), rows, target);
    }
}

// A split worker of the float flat mode: each triangle that reaches one of its stripes (rows
// min y .. max y - 1) is converted and handed to the filler once per such stripe, as its band.
void WalkTriangleStripes(const DrawModeInfo& tm, const RowStripes& rows, const int16_t* vertexRow,
                         const RasterTarget& target) {
    for (uint32_t t = 0; t < gMesh.triangleCount; ++t) {
        const Triangle& tri = gMesh.triangles[t];
        const int y0 = vertexRow[tri.i0], y1 = vertexRow[tri.i1], y2 = vertexRow[tri.i2];
        const int top = std::min({y0, y1, y2}), bottom = std::max({y0, y1, y2}) - 1;
        if (!rows.OwnsAny(top, bottom)) continue;
        ScreenVertex v[3];
        ConvertVertex(tm, tri.i0, &v[0]);
        ConvertVertex(tm, tri.i1, &v[1]);
        ConvertVertex(tm, tri.i2, &v[2]);
        const uint32_t colour = tm.triangleColour ? TriangleColour(v[0], v[1], v[2]) : tm.colour;
        rows.ForOwned(top, bottom, [&](int rowLo, int rowHi) {
            const WorkerBand band{rowLo, rowHi, 0, target.width, false};
            if (tm.reversed) tm.filler(&v[2], &v[1], &v[0], band, target, colour);
            else tm.filler(&v[0], &v[1], &v[2], band, target, colour);
        });
    }
}

}  // namespace

// Region r of the layout is cut by rows into parts_r pieces, parts_r = tasks / R, the first
// tasks % R regions one more; tasks are numbered region by region. Each piece keeps its region's
// columns, so a span is clipped at the same left edge as in the whole region, and the fillers skip
// rows above a piece with exactly the values of stepping through them.
WorkerBand SplitBand(WorkerLayout layout, int task, int tasks, int width, int height) {
    const int regions = std::max(1, WorkerCount(layout));
    tasks = std::max(tasks, regions);
    int region = 0, first = 0, parts = 0;
    for (; region < regions; ++region, first += parts) {
        parts = tasks / regions + (region < tasks % regions ? 1 : 0);
        if (task < first + parts) break;
    }
    WorkerBand band = BandFor(layout, std::min(region, regions - 1), width, height);
    const int part = task - first, rows = band.rowHi - band.rowLo, lo = band.rowLo;
    band.rowLo = lo + int(int64_t(rows) * part / parts);
    band.rowHi = lo + int(int64_t(rows) * (part + 1) / parts);
    return band;
}

// Mode 20 never runs the dispatcher, so the first worker's table is free for the peeling threads.
const ScreenVertex* PeelVertexTable() {
    return gMesh.viewVertices && gMesh.viewVertexNormals ? gWorkerVertices.tables[0] : nullptr;
}

void BuildPeelVertexSlice(int slice, int slices) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    ScreenVertex* table = gWorkerVertices.tables[0];
    if (!PeelVertexTable() || slices <= 0) return;
    const uint64_t n = gMesh.vertexCount;
    for (uint32_t k = uint32_t(n * slice / slices), end = uint32_t(n * (slice + 1) / slices); k < end; ++k)
        SetVertexValues(k, &table[k]);
}

WorkerBand WorkerBandFor(int mode, int workerIndex, int width, int height) {
    return BandFor(ModeInfo(mode).workers, workerIndex, width, height);
}

// The map coordinate of the mean of three normal components, as the extended-precision rule gives
// it. Double precision differs from extended by far less than 1e-6 here, so its rounding agrees
// except within 1e-6 of a half, where the extended evaluation decides.
int MeanMapIndex(float a, float b, float c) {
    const double r = 255.0 * (((double)a + b + c) / 3) + 255.0;
    if (!(r > 0.0)) return 0;   // also a non-number
    if (r > kImageSize - 1) return kImageSize - 1;
    const double fraction = r - std::floor(r);
    if (std::fabs(fraction - 0.5) > 1e-6) return _mm_cvtsd_si32(_mm_set_sd(r));
    const long double m = ((long double)a + b + c) / 3;
    const long double exact = 255.0L * m + 255.0L;
    if (!(exact > 0.0L)) return 0;
    if (exact > kImageSize - 1) return kImageSize - 1;
    return int(lrintl(exact));
}

void RoundScreenPosition(const Vec3f& point, int16_t* x, int16_t* y) {
    *x = RoundSaturate16(point.x);
    *y = RoundSaturate16(point.y);
}

// ---- entry ----

void ConvertSharedVertexSlice(int slice, int slices) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    if (!MeshWalkable() || slices <= 0) return;
    const uint64_t n = gMesh.vertexCount;
    ConvertVertices(TriangleRow(CurrentDrawMode()), uint32_t(n * slice / slices), uint32_t(n * (slice + 1) / slices),
                    gWorkerVertices.shared);
}

// From the view positions, rounded as the tables': the tables' other slices may not be written yet.
void BuildTriangleBoundsSlice(int slice, int slices) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    if (!gMesh.triangles || !gMesh.viewVertices || slices <= 0) return;
    const uint64_t triangles = gMesh.triangleCount;
    for (uint32_t t = uint32_t(triangles * slice / slices), end = uint32_t(triangles * (slice + 1) / slices); t < end; ++t)
        gSharedBounds[t] = BoundsOf(gMesh.triangles[t]);
}

const TriangleBounds* SharedTriangleBounds() { return gSharedBounds; }

void DispatchSharedTriangles(const WorkerBand& band, const TriangleRun* runs, int runCount) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    RasterTarget target = gPipeline.rasterTarget;
    if (!target.screen || !target.depth || !MeshWalkable()) return;
    const DrawModeInfo& tm = TriangleRow(CurrentDrawMode());
    target.image = tm.image == ModeImage::Environment ? target.environment : target.texture;
    for (int r = 0; r < runCount; ++r)
        for (uint32_t i = 0; i < runs[r].count; ++i)
            DrawTriangle(tm, gWorkerVertices.shared, runs[r].triangles[i], band, target, true);
}

// The frame-thread modes split by rows: the lines walk every edge in the same order as the frame
// thread, each worker drawing only in its own stripes; the float flat mode's triangles go to its
// filler with each stripe as the band. Nothing is shared between the workers but the
// mesh, so none waits for another.
bool SplitsFrameThreadRows(int height) { return height <= kMaxScreenRows; }

void DispatchFrameThreadStripes(int worker, int workers) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    const DrawModeInfo& m = ModeInfo(CurrentDrawMode());
    const RasterTarget& target = gPipeline.rasterTarget;
    RowStripes rows;
    if (!target.screen || !target.depth || !SetWorkerStripes(&rows, target.height, worker, workers)) return;
    switch (m.route) {
    case Route::Nodes: break;   // drawn on the frame thread
    case Route::Edges:
        if (EdgesWalkable()) WalkEdgeStripes(m, rows, RoundVertexRows(worker), target);
        break;
    case Route::Triangles:
        if (MeshWalkable()) WalkTriangleStripes(TriangleRow(CurrentDrawMode()), rows, RoundVertexRows(worker), target);
        break;
    }
}

void DispatchTriangles(int workerIndex) {
    // Every conversion here rounds to nearest; a new thread must not inherit another mode.
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    const int mode = CurrentDrawMode();
    const RasterTarget& target = gPipeline.rasterTarget;
    if (!target.screen || !target.depth) return;
    const DrawModeInfo& m = ModeInfo(mode);
    switch (m.route) {
    case Route::Nodes:
        if (gMesh.viewVertices) DrawNodes(&gMesh.viewVertices[0].x, gMesh.vertexCount, target);
        return;
    case Route::Edges:
        if (EdgesWalkable()) WalkEdges(m, target);
        return;
    case Route::Triangles:
        WalkTriangles(TriangleRow(mode), workerIndex, BandFor(m.workers, workerIndex, target.width, target.height),
                      target);
        return;
    }
}
