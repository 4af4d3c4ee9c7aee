// Gouraud shading with texture (mode 6): texels of target.texture scaled channel by channel by the
// interpolated vertex colour, integer depth test. Formats: x, B, G, R, u and v in 24.8, z in 25.7
// (the depth stored in this mode), all stepped by direct (truncating) divisions. Rows yA .. yC-1,
// pixels xL .. xR-1. There is no coordinate check: the texel index wraps around the image.
#include "raster/ScanConvert.h"

namespace {

constexpr uint32_t kTexelIndexMask = 262143;  // 512 x 512 texels

struct GouraudTexturedEdge {
    int32_t x, b, g, r, u, v, z;
    int32_t dx, db, dg, dr, du, dv, dz;

    GouraudTexturedEdge(const ScreenVertex* from, const ScreenVertex* to)
        : x(from->x * 256), b(from->b * 256), g(from->g * 256), r(from->r * 256), u(from->u * 256),
          v(from->v * 256), z(from->z * 128) {
        int n = to->y - from->y;
        dx = DirectStep(DeltaX(from->x, to->x), 8, n);
        db = DirectStep(Delta16(from->b, to->b), 8, n);
        dg = DirectStep(Delta16(from->g, to->g), 8, n);
        dr = DirectStep(Delta16(from->r, to->r), 8, n);
        du = DirectStep(Delta16(from->u, to->u), 8, n);
        dv = DirectStep(Delta16(from->v, to->v), 8, n);
        dz = DirectStep(Delta16(from->z, to->z), 7, n);
    }
    void Advance() {
        x += dx;
        b += db;
        g += dg;
        r += dr;
        u += du;
        v += dv;
        z += dz;
    }
    void Skip(int rows) {
        x += dx * rows;
        b += db * rows;
        g += dg * rows;
        r += dr * rows;
        u += du * rows;
        v += dv * rows;
        z += dz * rows;
    }
};

// One end of a span: x as an integer, the others whole with their fraction bits.
struct GouraudTexturedSpanEnd {
    int x;
    int32_t b, g, r, u, v, z;
};

// One channel of the texel (byte at `shift`) times the integer part of the 24.8 colour, over 256.
// Direct steps keep the colour between its edge values, so both factors lie in 0 .. 255.
inline uint32_t Modulate(uint32_t texel, int shift, int32_t colour) {
    return ((((texel >> shift) & 0xFFu) * (uint32_t(colour) >> 8)) >> 8) & 0xFFu;
}

void FillGouraudTexturedSpan(int y, const GouraudTexturedSpanEnd& e0, const GouraudTexturedSpanEnd& e1,
                             const WorkerBand& band, const RasterTarget& target) {
    if (y < band.rowLo || y >= band.rowHi) return;
    const int left = SpanLeftLimit(band), right = SpanRightLimit(band, target.width);
    SpanEnds s;
    if (!OrderSpan(e0.x, e1.x, left, right, &s)) return;
    const GouraudTexturedSpanEnd& l = s.secondIsLeft ? e1 : e0;
    const GouraudTexturedSpanEnd& rt = s.secondIsLeft ? e0 : e1;
    const int w = s.xR - s.xL;
    const int32_t dz = (rt.z - l.z) / w, dr = (rt.r - l.r) / w, dg = (rt.g - l.g) / w, db = (rt.b - l.b) / w,
                  du = (rt.u - l.u) / w, dv = (rt.v - l.v) / w;
    int32_t z = l.z, r = l.r, g = l.g, b = l.b, u = l.u, v = l.v;
    if (int k = ClipSpan(&s, left, right)) {
        z += dz * k;
        r += dr * k;
        g += dg * k;
        b += db * k;
        u += du * k;
        v += dv * k;
    }

    const size_t row = size_t(y) * size_t(target.width);
    uint32_t* screen = target.screen + row;
    int32_t* depth = static_cast<int32_t*>(target.depth) + row;
    const uint32_t* texture = target.texture;
    for (int x = s.xL; x < s.xR; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            // The coordinates are shifted as unsigned 32-bit values; the mask wraps the index.
            uint32_t texel = texture[((uint32_t(v) >> 8) * 512u + (uint32_t(u) >> 8)) & kTexelIndexMask];
            screen[x] = Modulate(texel, 0, b) | Modulate(texel, 8, g) << 8 | Modulate(texel, 16, r) << 16;
        }
        z += dz;
        r += dr;
        g += dg;
        b += db;
        u += du;
        v += dv;
    }
}

}  // namespace

void FillGouraudTexturedTriangle(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
                                 const WorkerBand& band, const RasterTarget& target, uint32_t colour) {
    const ScreenVertex *a = v0, *b = v1, *c = v2;
    SortVerticesByY(a, b, c);
    if (TriangleMissesBand(a, b, c, band)) return;
    WalkTriangleRows<GouraudTexturedEdge>(
        a, b, c, band.rowLo, band.rowHi, [&](int y, const GouraudTexturedEdge& e0, const GouraudTexturedEdge& e1) {
            FillGouraudTexturedSpan(y, {e0.x >> 8, e0.b, e0.g, e0.r, e0.u, e0.v, e0.z},
                                    {e1.x >> 8, e1.b, e1.g, e1.r, e1.u, e1.v, e1.z}, band, target);
        });
}
