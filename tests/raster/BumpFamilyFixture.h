// Shared fixture of the bump, bump-and-texture and double-texture filler tests: vertices with texture
// and environment coordinates, a constant-attribute triangle over both bands, byte products.
#pragma once
#include "tests/raster/RasterFixture.h"

inline ScreenVertex EnvTexVertex(int x, int y, int z, int u, int v, int ex, int ey) {
    ScreenVertex s = MakeTexVertex(x, y, z, u, v);
    s.ex = int16_t(ex);
    s.ey = int16_t(ey);
    return s;
}

// The pattern texel at a flat image index.
inline uint32_t PatternAt(uint32_t index) { return PatternTexel(int(index % kImageSize), int(index / kImageSize)); }

// Each of the low byteCount bytes of e times the same byte of t, >> 8; the other bytes 0.
inline uint32_t ByteProducts(uint32_t e, uint32_t t, int byteCount) {
    uint32_t p = 0;
    for (int s = 0; s < 8 * byteCount; s += 8) p |= ((((e >> s) & 255) * ((t >> s) & 255)) >> 8) << s;
    return p;
}

// Draws a triangle covering both bands of the fixture with every attribute constant.
inline void DrawConstantTriangle(RasterFixture& f, TriangleFiller filler, int u, int v, int ex, int ey, int z = 10) {
    ScreenVertex a = EnvTexVertex(0, 0, z, u, v, ex, ey), b = EnvTexVertex(90, 0, z, u, v, ex, ey),
                 c = EnvTexVertex(0, 40, z, u, v, ex, ey);
    f.DrawBothBands(filler, a, b, c);
}
