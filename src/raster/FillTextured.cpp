// Texture and environment mapping filler (modes 3 and 5, mode 0 background): texels of target.image
// copied with affine coordinates (the EnvCoord when the image is the environment map, else the
// TexCoord), integer depth test. Formats: x, u, v and z in 24.8 on edges and spans,
// all stepped by direct (truncating) divisions. Rows yA .. yC-1, pixels xL .. xR-1.
#include "raster/ScanConvert.h"

namespace {

constexpr int kImageLimit = 512;              // coordinates must lie in 0 .. 511
constexpr uint32_t kTexelIndexMask = 262143;  // 512 x 512 texels

struct TexturedEdge {
    int32_t x, u, v, z;
    int32_t dx, du, dv, dz;

    TexturedEdge(const ScreenVertex* from, const ScreenVertex* to)
        : x(from->x * 256), u(from->u * 256), v(from->v * 256), z(from->z * 256) {
        int n = to->y - from->y;
        dx = DirectStep(DeltaX(from->x, to->x), 8, n);
        du = DirectStep(Delta16(from->u, to->u), 8, n);
        dv = DirectStep(Delta16(from->v, to->v), 8, n);
        dz = DirectStep(Delta16(from->z, to->z), 8, n);
    }
    void Advance() {
        x += dx;
        u += du;
        v += dv;
        z += dz;
    }
    void Skip(int rows) {
        x += dx * rows;
        u += du * rows;
        v += dv * rows;
        z += dz * rows;
    }
};

// One end of a span: x as an integer, u, v and z in 24.8.
struct TexturedSpanEnd {
    int x;
    int32_t u, v, z;
};

void FillTexturedSpan(int y, const TexturedSpanEnd& e0, const TexturedSpanEnd& e1, const WorkerBand& band,
                      const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int left = SpanLeftLimit(band), right = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, left, right, &s)) return;
    const TexturedSpanEnd& l = s.secondIsLeft ? e1 : e0;
    const TexturedSpanEnd& r = s.secondIsLeft ? e0 : e1;
    const int w = s.xR - s.xL;
    const int32_t du = (r.u - l.u) / w, dv = (r.v - l.v) / w, dz = (r.z - l.z) / w;
    int32_t u = l.u, v = l.v, z = l.z;
    if (int k = ClipSpan(&s, left, right)) {
        u += du * k;
        v += dv * k;
        z += dz * k;
    }

    const size_t row = size_t(y) * size_t(target.width);
    uint32_t* screen = target.screen + row;
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    const uint32_t* image = target.image;
    for (int x = s.xL; x < s.xR; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            // The mask only keeps the index inside the image; checked coordinates never need it.
            screen[x] = image[uint32_t((v >> 8) * kImageLimit + (u >> 8)) & kTexelIndexMask];
        }
        u += du;
        v += dv;
        z += dz;
    }
}

inline bool CoordinateOutside(int16_t c) { return c < 0 || c >= kImageLimit; }

}  // namespace

void FillTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                          const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    // Environment mapping samples by the EnvCoord: the dispatcher hands over both coordinate pairs
    // and names the image, so the coordinates follow the image.
    ScreenVertex withEnvCoord[3];
    if (target.environment && target.image == target.environment) {
        const ScreenVertex* in[3] = {v0, v1, v2};
        for (int j = 0; j < 3; ++j) {
            withEnvCoord[j] = *in[j];
            withEnvCoord[j].u = in[j]->ex;
            withEnvCoord[j].v = in[j]->ey;
        }
        a = &withEnvCoord[0];
        b = &withEnvCoord[1];
        c = &withEnvCoord[2];
    }
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    for (const ScreenVertex* p : {a, b, c})
        if (CoordinateOutside(p->u) || CoordinateOutside(p->v)) return;
    WalkTriangleRows<TexturedEdge>(a, b, c, band.rowLo, band.rowHi,
                                   [&](int y, const TexturedEdge& e0, const TexturedEdge& e1) {
                                       FillTexturedSpan(y, {e0.x >> 8, e0.u, e0.v, e0.z},
                                                        {e1.x >> 8, e1.u, e1.v, e1.z}, band, target);
                                   });
}
