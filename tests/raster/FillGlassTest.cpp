// Tests of the glass fillers (modes 17, 18) and weighted transparency (19): layers, front layer, weights, clamps, walks.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>
#include "tests/raster/RasterFixture.h"
#include "base/VectorMath.h"

namespace {

enum class Mode { Glass = 17, TexturedGlass = 18, Weighted = 19 };

TriangleFiller FillerOf(Mode m) {
    return m == Mode::Glass ? FillGlassTriangle : m == Mode::TexturedGlass ? FillGlassTexturedTriangle : FillWeightedTriangle;
}

using SpanFn = void (*)(int, const NormalSpanEnd&, const NormalSpanEnd&, const WorkerBand&, const RasterTarget&);
SpanFn SpanOf(Mode m) {
    return m == Mode::Glass ? FillGlassSpan : m == Mode::TexturedGlass ? FillGlassTexturedSpan : FillWeightedSpan;
}

// Light k with a direction (stored as given) and four-lane colours.
void SetLight(LightVector* l, const float dir[3], const float diffuse[4], const float ambient[4], const float specular[4]) {
    *l = LightVector{{dir[0], dir[1], dir[2], 0},
                     {diffuse[0], diffuse[1], diffuse[2], diffuse[3]},
                     {ambient[0], ambient[1], ambient[2], ambient[3]},
                     {specular[0], specular[1], specular[2], specular[3]}};
}

// Light 0 only, towards +z (so the mode-17 normal (0, 0, +-1) gives d = FastRsqrt(1), a hair below 1);
// lights 1 and 2 add nothing.
void OneLight(LightVector* l, const float diffuse[4], const float ambient[4], const float specular[4]) {
    const float z[3] = {0, 0, 1}, none[4] = {0, 0, 0, 0};
    SetLight(&l[0], z, diffuse, ambient, specular);
    SetLight(&l[1], z, none, none, none);
    SetLight(&l[2], z, none, none, none);
}

struct GlassFixture : RasterFixture {
    GlassFixture(int w = 40, int h = 20) : RasterFixture(w, h) {
        ClearFloat();
        SetStartLights(lights);
    }
    float* Slots(int x, int y) { return reinterpret_cast<float*>(depthCells.data()) + (size_t(y) * width + x) * 4; }
    void SetSlots(int x, int y, float d0, float d1, float d2, float d3) {
        float* s = Slots(x, y);
        s[0] = d0, s[1] = d1, s[2] = d2, s[3] = d3;
    }
    void FillDepth(float d) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) SetDepthFloat(x, y, d);
    }
    void FillSlots(float d0, float d1, float d2, float d3) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) SetSlots(x, y, d0, d1, d2, d3);
    }
    // A triangle over the whole area with one normal, depth and texture coordinate, all four quadrants.
    void DrawFlat(Mode m, float z, float nx, float ny, float nz, int u = 0, int v = 0) {
        ScreenVertex a = MakeNormalVertex(0, 0, z, nx, ny, nz, u, v), b = MakeNormalVertex(2 * width, 0, z, nx, ny, nz, u, v),
                     c = MakeNormalVertex(0, 2 * height, z, nx, ny, nz, u, v);
        for (int k = 0; k < 4; ++k) Draw(FillerOf(m), a, b, c, QuadrantBand(k));
    }
};

// ---- the plain per-pixel statement ----

float Dot4(const float a[4], const float b[4]) { return (a[0] * b[0] + a[1] * b[1]) + (a[2] * b[2] + a[3] * b[3]); }

float Sample(const std::vector<uint32_t>& texture, float u, float v, int channel) {
    u = std::max(std::min(u, 510.0f), 0.0f);
    v = std::max(std::min(v, 510.0f), 0.0f);
    const int iu = int(u), iv = int(v);
    const float fu = u - float(iu), fv = v - float(iv);
    auto t = [&](int du, int dv) { return float((texture[(iv + dv) * kImageSize + iu + du] >> (8 * channel)) & 255); };
    return (t(0, 0) * ((1 - fu) * (1 - fv)) + t(1, 0) * (fu * (1 - fv))) + (t(0, 1) * ((1 - fu) * fv) + t(1, 1) * (fu * fv));
}

// The colour one layer adds at a pixel. depth: the pixel's nearest depth (17, 18) or its four slots (19).
uint32_t ReferenceColour(Mode m, const float nIn[4], float z, float u, float v, const float* depth,
                         const LightVector* lights, const std::vector<uint32_t>& texture) {
    const float r = FastRsqrt(Dot4(nIn, nIn));
    float n[4] = {nIn[0] * r, nIn[1] * r, nIn[2] * r, 0};
    if (m == Mode::Glass) n[2] = std::fabs(n[2]);
    auto near = [z](float d) { return z - 1.1f < d && z + 1.1f >= d; };
    bool front;
    float weight = 1;
    if (m == Mode::Weighted) {
        int matches = 0, slot = -1;
        for (int k = 0; k < 4; ++k)
            if (near(depth[k])) ++matches, slot = k;
        const float weights[4] = {0.8f, 0.5f, 0.3f, 0.2f};
        weight = matches == 1 ? weights[slot] : 0.1f;
        front = matches == 1 && slot == 0;
    } else {
        front = near(depth[0]);
    }
    float light[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const LightVector& L = lights[k];
        const float d = (n[0] * L.direction[0] + n[1] * L.direction[1]) + n[2] * L.direction[2];
        float p = d * d;
        p = p * p;
        p = p * p;
        if (m != Mode::Glass) p = p * p;
        const float e = m == Mode::Glass || d > 0 ? d : 0.0f;   // the diffuse factor
        for (int c = 0; c < 4; ++c) {
            float t = e * L.diffuse[c];
            if (front) t = t + p * L.specular[c];
            t = t + L.ambient[c];
            if (t > light[c]) light[c] = t;
        }
    }
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
        const float l = std::min(light[c], 255.0f);
        long value;
        if (m == Mode::Glass) {
            value = lrintf(l);
        } else {
            const float t = Sample(texture, u, v, c < 3 ? c : 2);
            value = m == Mode::TexturedGlass ? lrintf(l * t) >> 8 : lrintf(std::min(l * t * weight, 65535.0f)) >> 8;
        }
        pixel |= uint32_t(std::clamp(value, 0L, 255L)) << (8 * c);
    }
    return pixel;
}

uint32_t AddSaturated(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int c = 0; c < 4; ++c) sum |= std::min(((a >> (8 * c)) & 255) + ((b >> (8 * c)) & 255), 255u) << (8 * c);
    return sum;
}

// A span of the plain statement: float steps over the unclipped width, left clip by one multiply,
// serial sums, every pixel added (no depth test).
void ReferenceSpan(Mode m, int y, NormalSpanEnd l, NormalSpanEnd r, const WorkerBand& band, GlassFixture& f) {
    if (y < band.rowLo || y >= band.rowHi || l.x == r.x) return;
    if (m == Mode::Weighted && (y <= 0 || y >= f.height)) return;
    if (r.x < l.x) std::swap(l, r);
    if (l.x >= band.colHi || r.x <= band.colLo) return;
    const float n = float(r.x - l.x);
    float zs = (r.z - l.z) / n, us = (r.u - l.u) / n, vs = (r.v - l.v) / n, ns[4];
    for (int k = 0; k < 4; ++k) ns[k] = (r.n[k] - l.n[k]) / n;
    if (l.x < band.colLo) {
        const float k = float(band.colLo - l.x);
        l.z = l.z + zs * k, l.u = l.u + us * k, l.v = l.v + vs * k;
        for (int j = 0; j < 4; ++j) l.n[j] = l.n[j] + ns[j] * k;
        l.x = band.colLo;
    }
    for (int x = l.x; x < std::min(r.x, band.colHi); ++x) {
        const float* depth = m == Mode::Weighted ? f.Slots(x, y) : reinterpret_cast<float*>(&f.depthCells[y * f.width + x]);
        f.Pixel(x, y) = AddSaturated(f.Pixel(x, y), ReferenceColour(m, l.n, l.z, l.u, l.v, depth, f.lights, f.texture));
        l.z += zs, l.u += us, l.v += vs;
        for (int j = 0; j < 4; ++j) l.n[j] += ns[j];
    }
}

// The triangle of the plain statement: sort, 22.10 edges, float sums row by row.
void ReferenceTriangle(Mode m, ScreenVertex a, ScreenVertex b, ScreenVertex c, const WorkerBand& band, GlassFixture& f) {
    for (;;) {
        if (a.y > b.y) std::swap(a, b);
        if (b.y > c.y) { std::swap(b, c); continue; }
        break;
    }
    ReferenceEdge longEdge(a, c, true), shortEdge(a, b, true);
    for (int y = a.y; y < c.y; ++y) {
        if (y == b.y) shortEdge = ReferenceEdge(b, c, true);
        ReferenceSpan(m, y, longEdge.End(), shortEdge.End(), band, f);
        longEdge.Advance();
        shortEdge.Advance();
    }
}

// ---- layers and the front layer ----

TEST(FillGlass, OverlappingLayersAddAndSaturate) {
    // Blue: 40 d + 50 d^8 + 10 in front (100), 40 d + 10 behind (50); green 200 d + 10 = 210 per
    // layer, saturating; red the ambient 10 per layer; byte 3 the front layer's specular 1.
    const float diffuse[4] = {40, 200, 0, 0}, ambient[4] = {10, 10, 10, 0}, specular[4] = {50, 0, 0, 1};
    GlassFixture f;
    OneLight(f.lights, diffuse, ambient, specular);
    f.FillDepth(10.0f);
    f.DrawFlat(Mode::Glass, 20.0f, 0, 0, -1);
    EXPECT_EQ(f.Pixel(5, 5), 0x000AD232u);
    f.DrawFlat(Mode::Glass, 10.0f, 0, 0, 1);   // the normal's z is taken positive either way
    EXPECT_EQ(f.Pixel(5, 5), 0x0114FF96u);
    EXPECT_EQ(f.Pixel(f.width - 1, f.height - 1), 0x0114FF96u);
    EXPECT_EQ(f.DepthFloat(5, 5), 10.0f);   // read, never written
}

TEST(FillGlass, OnlyLayersWithinToleranceOfTheNearestGetSpecular) {
    const float diffuse[4] = {40, 0, 0, 0}, ambient[4] = {10, 0, 0, 0}, specular[4] = {50, 0, 0, 0};
    struct Case { float z; bool front; };
    const Case cases[] = {{10.0f, true}, {11.0f, true}, {11.09f, true}, {11.2f, false}, {30.0f, false},
                          {8.95f, true}, {8.8f, false}};
    for (Mode m : {Mode::Glass, Mode::TexturedGlass}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(m) << " z " << c.z);
            GlassFixture f;
            OneLight(f.lights, diffuse, ambient, specular);
            std::fill(f.texture.begin(), f.texture.end(), 0x00FFFFFFu);
            f.FillDepth(10.0f);
            // Mode 18 clamps d at 0 and does not fold the normal: face the light directly.
            f.DrawFlat(m, c.z, 0, 0, 1);
            const uint32_t blue = f.Pixel(3, 3) & 0xFF;
            EXPECT_EQ(blue, m == Mode::Glass ? (c.front ? 100u : 50u) : (c.front ? 99u : 49u));
        }
    }
}

TEST(FillGlass, NormalFacingAwayKeepsItsFrontSpecular) {
    // d = -1 (a hair above; mode 17 folds nz, so the light lies along x). Mode 17: -40 + 50 + 10
    // = 20. Mode 18: the diffuse term vanishes with max(d, 0), the highlight d^16 stays on the
    // front layer: (0 + 50 + 10) 255 >> 8 = 59; behind the front, the ambient alone: 9.
    const float diffuse[4] = {40, 0, 0, 0}, ambient[4] = {10, 0, 0, 0}, specular[4] = {50, 0, 0, 0};
    const float minusX[3] = {-1, 0, 0}, none[4] = {};
    struct Case { Mode m; float z; uint32_t blue; };
    const Case cases[] = {{Mode::Glass, 10.0f, 20}, {Mode::TexturedGlass, 10.0f, 59}, {Mode::TexturedGlass, 20.0f, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.m) << " z " << c.z);
        GlassFixture f;
        SetLight(&f.lights[0], minusX, diffuse, ambient, specular);
        SetLight(&f.lights[1], minusX, none, none, none);
        SetLight(&f.lights[2], minusX, none, none, none);
        std::fill(f.texture.begin(), f.texture.end(), 0x00FFFFFFu);
        f.FillDepth(10.0f);
        f.DrawFlat(c.m, c.z, 1, 0, 0);
        EXPECT_EQ(f.Pixel(2, 2) & 0xFF, c.blue);
    }
}

// ---- the bilinear sample ----

TEST(FillGlassTextured, SampleIsLimitedToTheImageOnBothSides) {
    // Light saturated at 255, so a texel t shows as round(255 t) >> 8; texel (0, 0), the edge
    // row and column 510 and the last row and column 511 (read only with weight 0) stand out.
    const float strong[4] = {1000, 1000, 1000, 0}, none[4] = {0, 0, 0, 0};
    const uint32_t corner = 0x00C86432, edge = 0x00406080, last = 0x00F0E0D0, inner = 0x00102030;
    auto shown = [](uint32_t t) {
        uint32_t p = 0;
        for (int c = 0; c < 3; ++c) p |= uint32_t(lrintf(255.0f * float((t >> (8 * c)) & 255)) >> 8) << (8 * c);
        return p;
    };
    struct Case { float u0, v0, u1, v1; uint32_t texel; };
    const Case cases[] = {
        {-3.0f, -2.0f, -1.0f, -0.5f, corner},   // below 0 on both sides: limited to 0, fraction 0
        {-40.0f, 0.0f, -30.0f, 0.0f, corner},
        {0.0f, -7.5f, 0.0f, -7.0f, corner},
        {520.0f, 600.0f, 530.0f, 700.0f, edge},  // above 510: 510 with weight 0 on 511
        {511.0f, 512.0f, 512.0f, 511.0f, edge},  // the planar mappings' 511 and 512
        {5.0f, 5.0f, 5.0f, 5.0f, inner},
    };
    for (Mode m : {Mode::TexturedGlass, Mode::Weighted}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(m) << " u " << c.u0 << " v " << c.v0);
            GlassFixture f;
            OneLight(f.lights, strong, none, none);
            f.FillSlots(30.0f, 6000.1f, 6000.1f, 6000.1f);   // mode 19: slot 0 alone matches z 30
            for (int v = 0; v < kImageSize; ++v)
                for (int u = 0; u < kImageSize; ++u)
                    f.texture[v * kImageSize + u] = (u == 0 && v == 0)        ? corner
                                                   : (u == 511 || v == 511) ? last
                                                   : (u == 510 || v == 510) ? edge
                                                                            : inner;
            const NormalSpanEnd l{2, 30.0f, c.u0, c.v0, {0, 0, 1, 0}}, r{9, 30.0f, c.u1, c.v1, {0, 0, 1, 0}};
            SpanOf(m)(3, l, r, f.QuadrantBand(0), f.target);
            uint32_t expected = shown(c.texel);
            if (m == Mode::Weighted) {   // weight 0.8 on every channel
                expected = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const float t = float((c.texel >> (8 * ch)) & 255);
                    expected |= uint32_t(lrintf(255.0f * t * 0.8f) >> 8) << (8 * ch);
                }
            }
            for (int x = 2; x < 9; ++x) EXPECT_EQ(f.Pixel(x, 3), expected) << x;
            EXPECT_EQ(f.Pixel(9, 3), 0u);
        }
    }
}

// ---- weighted transparency ----

TEST(FillWeighted, LayerWeightsFollowTheMatchingSlots) {
    // Light and texture saturated: every channel is round(65025 w) >> 8.
    const float strong[4] = {1000, 1000, 1000, 1000}, none[4] = {0, 0, 0, 0};
    struct Case { const char* name; float z; float slots[4]; uint32_t channel; };
    const Case cases[] = {
        {"one layer: slot 0 alone", 10.0f, {10.0f, 6000.1f, 6000.1f, 6000.1f}, 203},
        {"second of five", 20.0f, {10.0f, 20.0f, 30.0f, 40.0f}, 127},
        {"third of five", 30.0f, {10.0f, 20.0f, 30.0f, 40.0f}, 76},
        {"fourth of five", 40.0f, {10.0f, 20.0f, 30.0f, 40.0f}, 50},
        {"fifth of five: no slot", 50.0f, {10.0f, 20.0f, 30.0f, 40.0f}, 25},
        {"two close layers, the nearer", 10.0f, {10.0f, 10.5f, 6000.1f, 6000.1f}, 25},
        {"two close layers, the farther", 10.5f, {10.0f, 10.5f, 6000.1f, 6000.1f}, 25},
        {"equal depths in two slots", 10.0f, {10.0f, 10.0f, 30.0f, 40.0f}, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlassFixture f;
        OneLight(f.lights, strong, none, none);
        std::fill(f.texture.begin(), f.texture.end(), 0x00FFFFFFu);
        f.FillSlots(c.slots[0], c.slots[1], c.slots[2], c.slots[3]);
        f.DrawFlat(Mode::Weighted, c.z, 0, 0, 1);
        EXPECT_EQ(f.Pixel(7, 5), c.channel * 0x01010101u);
        EXPECT_EQ(f.Slots(7, 5)[1], c.slots[1]);   // read, never written
    }
}

TEST(FillWeighted, SpecularOnlyWhereSlotZeroAloneMatches) {
    // Start lights, facing light 0: the nearest of two far-apart layers has its highlight, the
    // nearer of two close ones (both at weight 0.1) has not; the plain statement decides the bits.
    const float n[4] = {0, 0, -1, 0};
    struct Case { float z; float slots[4]; };
    const Case cases[] = {{10.0f, {10.0f, 40.0f, 6000.1f, 6000.1f}}, {10.0f, {10.0f, 10.5f, 6000.1f, 6000.1f}}};
    uint32_t seen[2];
    for (int i = 0; i < 2; ++i) {
        GlassFixture f;
        std::fill(f.texture.begin(), f.texture.end(), 0x00808080u);
        f.FillSlots(cases[i].slots[0], cases[i].slots[1], cases[i].slots[2], cases[i].slots[3]);
        f.DrawFlat(Mode::Weighted, cases[i].z, n[0], n[1], n[2]);
        seen[i] = f.Pixel(6, 6);
        EXPECT_EQ(seen[i], ReferenceColour(Mode::Weighted, n, cases[i].z, 0, 0, cases[i].slots, f.lights, f.texture));
    }
    // Weight 0.8 with specular against 0.1 without: far brighter.
    EXPECT_GT(seen[0] & 0xFF, 4 * (seen[1] & 0xFF));
}

TEST(FillWeighted, RowZeroAndRowsBelowTheImageStayAsCleared) {
    for (Mode m : {Mode::Glass, Mode::Weighted}) {
        SCOPED_TRACE(int(m));
        GlassFixture f;
        std::fill(f.texture.begin(), f.texture.end(), 0x00FFFFFFu);
        std::fill(f.screen.begin(), f.screen.end(), 0x00123456u);
        f.FillSlots(10.0f, 6000.1f, 6000.1f, 6000.1f);
        f.DrawFlat(m, 10.0f, 0, 0, -1);
        for (int x = 0; x < f.width; ++x) {
            // Glass draws row 0 like every other row; weighted transparency leaves it alone.
            EXPECT_EQ(f.Pixel(x, 0) == 0x00123456u, m == Mode::Weighted) << x;
            EXPECT_NE(f.Pixel(x, 1), 0x00123456u) << x;
        }
        // A band reaching past the image draws nothing below its last row (the span alone).
        const NormalSpanEnd l{0, 10.0f, 0, 0, {0, 0, -1, 0}}, r{8, 10.0f, 0, 0, {0, 0, -1, 0}};
        if (m == Mode::Weighted) {
            f.Pixel(3, 0) = 0x00123456u;
            FillWeightedSpan(0, l, r, {0, f.height, 0, f.width, true}, f.target);
            EXPECT_EQ(f.Pixel(3, 0), 0x00123456u);
        }
    }
}

// ---- four pixels at a time against the plain statement ----

TEST(FillGlass, TrianglesMatchThePlainStatementInEveryMode) {
    // Random triangles over four quadrants of a 200 x 120 area: spans of every length, groups of
    // four that straddle span and row ends, clips at quadrant and image edges, stored depths near
    // the triangles' own so that front layers and slot matches come and go, normals with a fourth
    // lane, texture coordinates beyond both ends. Both shading paths where the processor has
    // both: four lanes, and eight with whole-queue groups whose spare lanes repeat the last pixel.
    std::vector<ShadingPath> paths{ShadingPath::Sse3};
    if (DetectShadingPath() == ShadingPath::Avx2) paths.push_back(ShadingPath::Avx2);
    struct RestorePath {
        ~RestorePath() { SetShadingPath(DetectShadingPath()); }
    } restore;
    for (const ShadingPath path : paths)
    for (Mode m : {Mode::Glass, Mode::TexturedGlass, Mode::Weighted}) {
        SetShadingPath(path);
        SCOPED_TRACE(std::string(path == ShadingPath::Avx2 ? "AVX2 " : "SSE3 ") + std::to_string(int(m)));
        uint32_t seed = 2024;
        auto next = [&](int lo, int hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
        };
        GlassFixture f(200, 120), reference(200, 120);
        for (GlassFixture* p : {&f, &reference}) {
            for (size_t i = 0; i < p->texture.size(); ++i) p->texture[i] = uint32_t(i * 2654435761u);
            for (int y = 0; y < p->height; ++y)
                for (int x = 0; x < p->width; ++x) {
                    const float d = 30.0f + float((x * 7 + y * 3) % 13);
                    if (m == Mode::Weighted) p->SetSlots(x, y, d, d + 0.5f * float(x % 3), d + 2.0f, d + 9.0f);
                    else p->SetDepthFloat(x, y, d);
                }
        }
        for (int t = 0; t < 80; ++t) {
            SCOPED_TRACE(t);
            const int size = t % 3 == 0 ? 150 : (t % 3 == 1 ? 30 : 6);
            const int cx = next(-20, 220), cy = next(-20, 140);
            ScreenVertex v[3];
            for (ScreenVertex& s : v) {
                const float nx = float(next(-100, 100)) / 100, ny = float(next(-100, 100)) / 100;
                const float nz = float(next(-100, 100)) / 100;
                s = MakeNormalVertex(cx + next(-size, size), cy + next(-size, size), float(next(25, 50)), nx, ny, nz,
                                next(0, 600), next(0, 600));
                if (t == 7) s.n[3] = 0.5f;
            }
            for (int k = 0; k < 4; ++k) {
                f.Draw(FillerOf(m), v[0], v[1], v[2], f.QuadrantBand(k));
                ReferenceTriangle(m, v[0], v[1], v[2], reference.QuadrantBand(k), reference);
            }
            ASSERT_EQ(f.screen, reference.screen);
        }
        EXPECT_GT(f.DrawnCount(), f.width * f.height / 2);
        EXPECT_EQ(f.depthCells, reference.depthCells);
    }
}

// ---- pixels held across triangles ----

TEST(FillGlass, PixelsHeldAcrossTrianglesMatchThePlainStatement) {
    // Many small triangles over a small area in one quadrant's piece, shaded only when the held
    // queue fills and once at the end: groups then end one triangle and start the next, with cells
    // met twice in one group (a triangle drawn twice running, overlapping neighbours), cells that
    // fall back, and eight that rise with a span of seven but a gap and a repeat. Enough layers
    // saturate some channels. A second target drawn between them must not take the first one's
    // pixels.
    std::vector<ShadingPath> paths{ShadingPath::Sse3};
    if (DetectShadingPath() == ShadingPath::Avx2) paths.push_back(ShadingPath::Avx2);
    for (const ShadingPath path : paths)
    for (Mode m : {Mode::Glass, Mode::TexturedGlass, Mode::Weighted}) {
        UsePath use(path);
        SCOPED_TRACE(std::string(PathName(path)) + " " + std::to_string(int(m)));
        uint32_t seed = 77;
        auto next = [&](int lo, int hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
        };
        GlassFixture f(64, 32), other(64, 32), reference(64, 32), otherReference(64, 32);
        for (GlassFixture* p : {&f, &other, &reference, &otherReference}) {
            for (size_t i = 0; i < p->texture.size(); ++i) p->texture[i] = uint32_t(i * 2654435761u);
            for (int y = 0; y < p->height; ++y)
                for (int x = 0; x < p->width; ++x) {
                    const float d = 30.0f + float((x * 5 + y * 3) % 7);
                    if (m == Mode::Weighted) p->SetSlots(x, y, d, d + 1.0f, d + 2.5f, d + 6.0f);
                    else p->SetDepthFloat(x, y, d);
                }
        }
        const WorkerBand piece = f.QuadrantBand(0);
        auto vertex = [&](int x, int y) {
            return MakeNormalVertex(x, y, float(next(28, 40)), float(next(-100, 100)) / 100,
                                    float(next(-100, 100)) / 100, float(next(-100, 100)) / 100, next(0, 520),
                                    next(0, 520));
        };
        for (int t = 0; t < 300; ++t) {
            const int size = t % 4 == 0 ? 12 : 4, cx = next(0, 30), cy = next(0, 14);
            ScreenVertex v[3] = {vertex(cx + next(-size, size), cy + next(-size, size)),
                                 vertex(cx + next(-size, size), cy + next(-size, size)),
                                 vertex(cx + next(-size, size), cy + next(-size, size))};
            const int times = t % 5 == 0 ? 2 : 1;
            for (int k = 0; k < times; ++k) {
                FillerOf(m)(&v[0], &v[1], &v[2], piece, f.target, 0);
                ReferenceTriangle(m, v[0], v[1], v[2], piece, reference);
            }
            if (t % 50 == 25) {
                FillerOf(m)(&v[0], &v[1], &v[2], piece, other.target, 0);
                ReferenceTriangle(m, v[0], v[1], v[2], piece, otherReference);
            }
        }
        // From an empty queue, pixels 40 .. 43 of a row, then 42 and 43 again, then 46 and 47: a
        // group whose last cell is seven past its first, with a repeat and a gap.
        FlushLayerQueue();
        for (const std::array<int, 2> span : {std::array{40, 44}, std::array{42, 44}, std::array{46, 48}}) {
            const ScreenVertex v[3] = {vertex(span[0], 10), vertex(span[1], 10), vertex(span[0], 11)};
            FillerOf(m)(&v[0], &v[1], &v[2], f.QuadrantBand(1), f.target, 0);
            ReferenceTriangle(m, v[0], v[1], v[2], f.QuadrantBand(1), reference);
        }
        FlushLayerQueue();
        EXPECT_EQ(f.screen, reference.screen);
        EXPECT_EQ(other.screen, otherReference.screen);
        EXPECT_GT(std::count_if(f.screen.begin(), f.screen.end(), [](uint32_t p) { return (p & 255) == 255; }), 0);
        EXPECT_GT(other.DrawnCount(), 0);
    }
}

}  // namespace
