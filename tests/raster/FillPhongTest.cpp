// Tests of the Phong fillers (modes 15 and 16): lighting, the second-depth exception, bilinear sampling, walks.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>
#include "tests/raster/RasterFixture.h"
#include "base/VectorMath.h"

namespace {

constexpr uint32_t kMaterial = 0x00AA3333;
constexpr float kClearFloat = 6000.1f;

void SetLight(LightVector* l, float x, float y, float z, const float diffuse[3], const float ambient[3],
              const float specular[4]) {
    float r = FastRsqrt(x * x + y * y + z * z);
    *l = LightVector{{x * r, y * r, z * r, 0}, {diffuse[0], diffuse[1], diffuse[2], 0},
                     {ambient[0], ambient[1], ambient[2], 0}, {specular[0], specular[1], specular[2], specular[3]}};
}

// Light 0 of the start table alone; lights 1 and 2 give nothing.
void OnlyLightZero(LightVector* l) {
    SetStartLights(l);
    l[1] = l[2] = LightVector{{0, 0, -1, 0}, {}, {}, {}};
}

struct PhongFixture : RasterFixture {
    PhongFixture(int w = 40, int h = 20) : RasterFixture(w, h) {
        ClearFloat();
        std::fill(secondDepth.begin(), secondDepth.end(), kClearFloat);
        SetStartLights(lights);
    }
    // A triangle over the whole area with one normal, depth and texture coordinate, quadrant 0.
    void DrawFlat(TriangleFiller filler, float z, float nx, float ny, float nz, int u = 0, int v = 0) {
        ScreenVertex a = MakeNormalVertex(0, 0, z, nx, ny, nz, u, v), b = MakeNormalVertex(60, 0, z, nx, ny, nz, u, v),
                     c = MakeNormalVertex(0, 60, z, nx, ny, nz, u, v);
        Draw(filler, a, b, c, QuadrantBand(0), kMaterial);
    }
};

TEST(FillPhong, MaterialLightingFromTheBrightestLight) {
    const float big[4] = {1e6f, 1e6f, 1e6f, 0}, none[3] = {0, 0, 0};
    struct Case { const char* name; bool onlyLightZero; float nz; bool huge; uint32_t pixel; };
    const Case cases[] = {
        // Facing light 0: red (44 + 30 + 5) * 170 / 256 = 52; blue and green from light 0 too.
        {"facing light 0", false, -1, false, 0x00344442},
        // Facing away (d = -1): d^8 = 1 keeps the full specular, the diffuse term is subtracted.
        {"away from light 0", true, 1, false, 0x0000312E},
        // Saturated lanes: 65535 per light, then 32767 after rounding, so 127 at most.
        {"never above 127", false, -1, true, 0x007F7F7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhongFixture f;
        if (c.onlyLightZero) OnlyLightZero(f.lights);
        if (c.huge) SetLight(&f.lights[0], 0, 0, -1, none, none, big);
        f.DrawFlat(FillPhongTriangle, 10.0f, 0, 0, c.nz);
        EXPECT_EQ(f.Pixel(3, 2), c.pixel);
        EXPECT_EQ(f.DepthFloat(3, 2), 10.0f);
    }
}

TEST(FillPhong, SecondDepthTakesDInPlaceOfSpecular) {
    // Light 0 alone, facing it: d = 1 gives (50 + 30 + 1) * 51, (49 + 41 + 1) * 51, (44 + 30 + 1) * 170.
    const uint32_t nearSecond = 0x00311210, usual = 0x00344442;
    struct Case { float z; uint32_t pixel; };
    const Case cases[] = {{3000.0f, usual}, {5998.9f, usual}, {5999.0f, nearSecond}, {6000.1f, nearSecond},
                          {6001.1f, nearSecond}, {6001.2f, usual}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        PhongFixture f;
        OnlyLightZero(f.lights);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) f.SetDepthFloat(x, y, 1e9f);
        f.DrawFlat(FillPhongTriangle, c.z, 0, 0, -1);
        EXPECT_EQ(f.Pixel(1, 1), c.pixel);
    }
}

TEST(FillPhongTextured, BilinearSampleStaysInsideTheImage) {
    // Lighting saturates at 255, so a texel t shows as round(255 t) / 256.
    const float strong[3] = {1000, 1000, 1000}, none[3] = {0, 0, 0}, noSpec[4] = {0, 0, 0, 0};
    const uint32_t edge = 0x00C86432, inner = 0x00102030;
    const uint32_t edgeShown = 0x00C76331, innerShown = 0x000F1F2F;
    struct Case { int u, v; uint32_t pixel; };
    const Case cases[] = {
        {509, 300, innerShown}, {510, 300, edgeShown}, {512, 300, edgeShown}, {300, 512, edgeShown},
        {600, 700, edgeShown},  {0, 0, innerShown},    {32767, 0, edgeShown},
        // Negative 16-bit coordinates read as unsigned: far right, limited to 510.
        {-1, 5, edgeShown},     {-32768, -32768, edgeShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        PhongFixture f;
        SetLight(&f.lights[0], 0, 0, -1, strong, none, noSpec);
        for (int v = 0; v < kImageSize; ++v)
            for (int u = 0; u < kImageSize; ++u) f.texture[v * kImageSize + u] = (u == 510 || v == 510) ? edge : inner;
        f.DrawFlat(FillPhongTexturedTriangle, 10.0f, 0, 0, -1, c.u, c.v);
        EXPECT_EQ(f.Pixel(2, 2), c.pixel);
    }
}

TEST(FillPhongTextured, FacingAwayFromEveryLightIsBlack) {
    PhongFixture f;
    std::fill(f.texture.begin(), f.texture.end(), 0xFFFFFFFFu);
    std::fill(f.screen.begin(), f.screen.end(), 0x00123456u);
    f.DrawFlat(FillPhongTexturedTriangle, 10.0f, 0, 0, 1);
    EXPECT_EQ(f.Pixel(4, 4), 0u);
    EXPECT_EQ(f.DepthFloat(4, 4), 10.0f);
}

TEST(FillPhong, EqualDepthFailsAndNearerPasses) {
    for (TriangleFiller filler : {FillPhongTriangle, FillPhongTexturedTriangle}) {
        PhongFixture f;
        std::fill(f.texture.begin(), f.texture.end(), 0xFFFFFFFFu);
        f.DrawFlat(filler, 10.0f, 0, 0, -1);
        const std::vector<uint32_t> first = f.screen;
        ASSERT_NE(f.Pixel(5, 5), 0u);
        for (LightVector& l : f.lights) l = LightVector{{0, 0, -1, 0}, {}, {}, {}};  // black, were it drawn
        f.DrawFlat(filler, 10.0f, 0, 0, -1);
        EXPECT_EQ(f.screen, first);
        f.DrawFlat(filler, std::nextafter(10.0f, 0.0f), 0, 0, -1);
        EXPECT_EQ(f.Pixel(5, 5), 0u);
    }
}

// Plain one-pixel-at-a-time statement of a span, for both modes.
using SpanEnd = NormalSpanEnd;

float Dot(const float a[4], const float b[4]) { return (a[0] * b[0] + a[1] * b[1]) + (a[2] * b[2] + a[3] * b[3]); }

uint32_t ReferencePixel(bool textured, const float nIn[4], float z, float u, float v, float second,
                        const LightVector* lights, const std::vector<uint32_t>& texture,
                        uint32_t colour = kMaterial) {
    float r = FastRsqrt(Dot(nIn, nIn));
    float n[4] = {nIn[0] * r, nIn[1] * r, nIn[2] * r, nIn[3] * r};
    const float material[4] = {float(colour & 255), float((colour >> 8) & 255), float((colour >> 16) & 255), 0};
    float m[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const LightVector& L = lights[k];
        float d = Dot(n, L.direction);
        if (textured) d = std::max(d, 0.0f);
        float p = d * d;
        p = p * p;
        p = p * p;
        if (textured) p = p * p;
        for (int ch = 0; ch < 3; ++ch) {
            float c;
            if (textured) {
                c = d * L.diffuse[ch] + p * L.specular[ch];
            } else {
                float s = (z - 1.1f < second && second <= z + 1.1f) ? d : p * L.specular[ch];
                c = std::min((d * L.diffuse[ch] + L.ambient[ch] + s) * material[ch], 65535.0f);
            }
            m[ch] = std::max(m[ch], c);
        }
    }
    uint32_t pixel = 0;
    for (int ch = 0; ch < 3; ++ch) {
        long value;
        if (textured) {
            float uu = std::max(std::min(u, 510.0f), 0.0f), vv = std::max(std::min(v, 510.0f), 0.0f);
            int iu = int(uu), iv = int(vv);
            float fu = uu - float(iu), fv = vv - float(iv);
            auto t = [&](int du, int dv) { return float((texture[(iv + dv) * kImageSize + iu + du] >> (8 * ch)) & 255); };
            float T = (t(0, 0) * ((1 - fu) * (1 - fv)) + t(1, 0) * (fu * (1 - fv))) +
                      (t(0, 1) * ((1 - fu) * fv) + t(1, 1) * (fu * fv));
            value = std::clamp(lrintf(std::min(m[ch], 255.0f) * T) / 256, 0L, 255L);
        } else {
            value = std::min(lrintf(m[ch]), 32767L) / 256;
        }
        pixel |= uint32_t(value) << (8 * ch);
    }
    return pixel;
}

void ReferenceSpan(bool textured, int y, SpanEnd l, SpanEnd r, int lo, int hi, PhongFixture& f,
                   uint32_t colour = kMaterial) {
    float n = float(r.x - l.x);
    float zs = (r.z - l.z) / n, us = (r.u - l.u) / n, vs = (r.v - l.v) / n, ns[4];
    for (int k = 0; k < 4; ++k) ns[k] = (r.n[k] - l.n[k]) / n;
    if (l.x < lo) {
        float k = float(lo - l.x);
        l.z = l.z + zs * k, l.u = l.u + us * k, l.v = l.v + vs * k;
        for (int j = 0; j < 4; ++j) l.n[j] = l.n[j] + ns[j] * k;
        l.x = lo;
    }
    for (int x = l.x; x < std::min(r.x, hi); ++x) {
        if (l.z < f.DepthFloat(x, y)) {
            f.SetDepthFloat(x, y, l.z);
            f.Pixel(x, y) = ReferencePixel(textured, l.n, l.z, l.u, l.v, f.secondDepth[y * f.width + x], f.lights,
                                           f.texture, colour);
        }
        l.z += zs, l.u += us, l.v += vs;
        for (int j = 0; j < 4; ++j) l.n[j] += ns[j];
    }
}

TEST(FillPhong, SpansMatchThePixelByPixelRule) {
    // Quadrant 1 of a 40 x 20 area: columns 20 .. 39. Spans of 1 to 9 pixels, clipped ones included.
    struct Case { int xL, xR; };
    const Case cases[] = {{21, 22}, {22, 24}, {23, 26}, {24, 28}, {25, 30}, {26, 32},
                          {27, 34}, {28, 36}, {30, 39}, {16, 25}, {34, 43}, {12, 48}};
    for (ShadingPath path : PathsHere())
    for (bool textured : {false, true}) {
        const UsePath use(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << PathName(path) << (textured ? " mode 16 " : " mode 15 ") << c.xL << ".." << c.xR);
            PhongFixture f, reference;
            for (PhongFixture* p : {&f, &reference}) {
                for (size_t i = 0; i < p->texture.size(); ++i) p->texture[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
                // A band of pixels near the second depth, so the exception shows within the spans.
                for (int x = 20; x < 40; x += 3) p->secondDepth[3 * p->width + x] = 5000.3f;
                p->SetDepthFloat(c.xL + 2, 3, 4999.0f);  // one pixel already nearer
            }
            // Texture coordinates are whole at the vertices; the span makes the fractions.
            const float u0 = textured ? 3.0f : 0.0f, u1 = textured ? 40.0f : 0.0f;
            const float v0 = textured ? 500.0f : 0.0f, v1 = textured ? 511.0f : 0.0f;
            const SpanEnd l = {c.xL, 4999.5f, u0, v0, {0.3f, -0.2f, -0.9f, 0}};
            const SpanEnd r = {c.xR, 5001.0f, u1, v1, {-0.6f, 0.5f, -0.4f, 0}};
            ScreenVertex a = MakeNormalVertex(l.x, 3, l.z, l.n[0], l.n[1], l.n[2], int(u0), int(v0));
            ScreenVertex b = MakeNormalVertex(r.x, 3, r.z, r.n[0], r.n[1], r.n[2], int(u1), int(v1));
            // Row 3 alone: A and B share it, C is one row below, so the span runs from A to B.
            ScreenVertex cv = MakeNormalVertex(l.x, 4, 0, 0, 0, -1);
            f.Draw(textured ? FillPhongTexturedTriangle : FillPhongTriangle, a, b, cv, f.QuadrantBand(1), kMaterial);
            ReferenceSpan(textured, 3, l, r, 20, 40, reference);
            EXPECT_EQ(f.screen, reference.screen);
            EXPECT_EQ(f.depthCells, reference.depthCells);
        }
    }
}

TEST(FillPhong, EdgesStepXInFixedPointAndFloatsBySums) {
    // A from (3, 0) to C at (17, 13) on the left, B at (36, 7); the left pixel of each row carries
    // AC's depth, the k-fold float sum of its step; the right end is AB, then BC, in 22.10.
    PhongFixture f;
    const float zA = 0.1f, zC = 7.3f;
    ScreenVertex a = MakeNormalVertex(3, 0, zA, 0, 0, -1), b = MakeNormalVertex(36, 7, 2.0f, 0, 0, -1),
                 c = MakeNormalVertex(17, 13, zC, 0, 0, -1);
    f.Draw(FillPhongTriangle, c, a, b, f.WholeBand(), kMaterial);
    float z = zA, zStep = (zC - zA) / 13.0f;
    int xLong = 3 * 1024, xShort = 3 * 1024;
    const int longStep = 14 * 1024 / 13, upperStep = 33 * 1024 / 7, lowerStep = -19 * 1024 / 6;
    bool sumDiffers = false;
    for (int y = 0; y < 13; ++y) {
        SCOPED_TRACE(y);
        if (y == 7) xShort = 36 * 1024;
        RasterFixture::Run run = f.DrawnRun(y);
        if (xLong >> 10 == xShort >> 10) {
            EXPECT_EQ(run.end, 0);
        } else {
            EXPECT_EQ(run.first, xLong >> 10);
            EXPECT_EQ(run.end, xShort >> 10);
            EXPECT_EQ(f.DepthFloat(xLong >> 10, y), z);
        }
        sumDiffers |= z != zA + zStep * float(y);
        z += zStep;
        xLong += longStep;
        xShort += y < 7 ? upperStep : lowerStep;
    }
    EXPECT_TRUE(sumDiffers);
    EXPECT_EQ(f.DrawnRun(13).end, 0);  // row of C
}

// Plain statement of a whole triangle: the vertex sort, 22.10 edges with float sums row by row
// (rows outside the band stepped too), and ReferenceSpan for the rows inside the band.

void ReferenceTriangle(bool textured, ScreenVertex a, ScreenVertex b, ScreenVertex c, const WorkerBand& band,
                       uint32_t colour, PhongFixture& f) {
    for (;;) {
        if (a.y > b.y) std::swap(a, b);
        if (b.y > c.y) { std::swap(b, c); continue; }
        break;
    }
    if (c.y <= band.rowLo || a.y >= band.rowHi) return;
    if ((a.x < band.colLo && b.x < band.colLo && c.x < band.colLo) ||
        (a.x >= band.colHi && b.x >= band.colHi && c.x >= band.colHi))
        return;
    ReferenceEdge longEdge(a, c, textured), shortEdge(a, b, textured);
    for (int y = a.y; y < c.y; ++y) {
        if (y == b.y) shortEdge = ReferenceEdge(b, c, textured);
        SpanEnd e0 = longEdge.End(), e1 = shortEdge.End();
        if (y >= band.rowLo && y < band.rowHi && e0.x != e1.x) {
            if (e1.x < e0.x) std::swap(e0, e1);
            if (e0.x < band.colHi && e1.x > band.colLo) ReferenceSpan(textured, y, e0, e1, band.colLo, band.colHi, f, colour);
        }
        longEdge.Advance();
        shortEdge.Advance();
    }
}

TEST(FillPhong, TrianglesMatchThePlainWalkAcrossSpansAndQuadrants) {
    // Shading is queued across the spans of a triangle and done four pixels at a time; this
    // compares whole triangles of every size against the plain walk: groups that straddle spans
    // and rows, partial last groups, spans longer than the queue (the quadrants are 200 wide),
    // left and right clips, depths that fail in between, pixels near the second depth, a normal
    // with a fourth lane, and a material channel of 0 under lights that overflow to infinity.
    uint32_t seed = 12345;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    for (ShadingPath path : PathsHere())
    for (bool textured : {false, true}) {
        SCOPED_TRACE(testing::Message() << PathName(path) << (textured ? " mode 16" : " mode 15"));
        const UsePath use(path);
        PhongFixture f(400, 120), reference(400, 120);
        for (PhongFixture* p : {&f, &reference}) {
            for (size_t i = 0; i < p->texture.size(); ++i) p->texture[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
            for (int y = 0; y < p->height; ++y)
                for (int x = 0; x < p->width; ++x) {
                    if ((x * 7 + y * 3) % 13 == 0) p->SetDepthFloat(x, y, 40.0f);   // nearer than some triangles
                    if ((x + y) % 9 == 0) p->secondDepth[y * p->width + x] = 50.5f;  // within 1.1 of some
                }
        }
        for (int t = 0; t < 60; ++t) {
            SCOPED_TRACE(t);
            const int size = t % 3 == 0 ? 260 : (t % 3 == 1 ? 40 : 9);
            const int cx = next(-20, 420), cy = next(-20, 140);
            ScreenVertex v[3];
            for (ScreenVertex& s : v) {
                float nx = float(next(-100, 100)) / 100, ny = float(next(-100, 100)) / 100, nz = -float(next(10, 100)) / 100;
                s = MakeNormalVertex(cx + next(-size, size), cy + next(-size, size), float(next(30, 60)), nx, ny, nz,
                                next(0, 600), next(0, 600));
                if (t == 7) s.n[3] = 0.5f;
            }
            uint32_t colour = kMaterial;
            if (t == 11 || t == 12) {
                colour = 0x00AA0033;   // green 0
                for (PhongFixture* p : {&f, &reference}) p->lights[1].diffuse[1] = p->lights[1].specular[1] = 3e38f;
            }
            for (int k = 0; k < 4; ++k) {
                f.Draw(textured ? FillPhongTexturedTriangle : FillPhongTriangle, v[0], v[1], v[2], f.QuadrantBand(k), colour);
                ReferenceTriangle(textured, v[0], v[1], v[2], reference.QuadrantBand(k), colour, reference);
            }
            if (t == 12)
                for (PhongFixture* p : {&f, &reference}) SetStartLights(p->lights);
            ASSERT_EQ(f.screen, reference.screen);
            ASSERT_EQ(f.depthCells, reference.depthCells);
        }
        EXPECT_GT(f.DrawnCount(), f.width * f.height / 2);
    }
}

// The eight-lane path relies on vrsqrtps giving the estimates of rsqrtps. Every float of the
// binades [2^-8, 2^8) (all mantissas, both exponent parities, the range unit normals' lengths
// fall in), and the extremes, through both instructions.
[[gnu::target("avx2")]] void CompareEstimates(const std::vector<float>& in, size_t* mismatches) {
    for (size_t i = 0; i + 8 <= in.size(); i += 8) {
        const __m256 wide = _mm256_rsqrt_ps(_mm256_loadu_ps(&in[i]));
        alignas(32) float w[8];
        _mm256_store_ps(w, wide);
        for (int h = 0; h < 2; ++h) {
            alignas(16) float n[4];
            _mm_store_ps(n, _mm_rsqrt_ps(_mm_loadu_ps(&in[i + 4 * h])));
            *mismatches += std::memcmp(n, w + 4 * h, sizeof n) != 0;
        }
    }
}

TEST(FillPhong, WideReciprocalSquareRootEstimatesEqualTheFourLaneOnes) {
    if (DetectShadingPath() != ShadingPath::Avx2) GTEST_SKIP() << "no AVX2 on this processor";
    std::vector<float> in;
    for (uint32_t bits = 0x3B800000u; bits < 0x43800000u; bits += 1) {
        float f;
        std::memcpy(&f, &bits, 4);
        in.push_back(f);
        if (in.size() == (1u << 20)) {
            size_t mismatches = 0;
            CompareEstimates(in, &mismatches);
            ASSERT_EQ(mismatches, 0u) << "near bits " << std::hex << bits;
            in.clear();
        }
    }
    for (float f : {0.0f, -0.0f, 1e-38f, 1e-45f, 3e38f, INFINITY, -1.0f, NAN}) in.push_back(f);
    while (in.size() % 8) in.push_back(1.0f);
    size_t mismatches = 0;
    CompareEstimates(in, &mismatches);
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
