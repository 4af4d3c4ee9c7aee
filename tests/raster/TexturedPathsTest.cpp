// The texture, environment and Gouraud-texture fillers on both shading paths against a plain
// pixel-by-pixel statement of their rules, over many random triangles drawn on top of each other.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include "tests/raster/RasterFixture.h"

namespace {

// Selects a shading path for one scope. The destructor goes back to the detected path, not to the
// one set before, and it also runs when a failed ASSERT leaves the test early.
struct UsePath {
    explicit UsePath(ShadingPath p) { SetShadingPath(p); }
    ~UsePath() { SetShadingPath(DetectShadingPath()); }
};

// Sse3 is listed without a check, but Avx2 is added only when detection reports it, so a processor
// without it never runs those fillers.
std::vector<ShadingPath> PathsOfThisProcessor() {
    std::vector<ShadingPath> paths{ShadingPath::Sse3};
    if (DetectShadingPath() == ShadingPath::Avx2) paths.push_back(ShadingPath::Avx2);
    return paths;
}

// One interpolated attribute: its vertex values, its fraction bits, and whether its edge
// differences wrap to 16 bits (all but x).
constexpr int kMaxAttributes = 7;
// One vertex as whole numbers; the fraction bits are added when the edges are made. The largest
// user fills all seven values: x, depth, three colours and two texture coordinates.
struct Corner {
    int y;
    int32_t a[kMaxAttributes];   // a[0] is x
};

// Plain statement of the walk: sorted corners, rows yA .. yC-1 inside the band, edges by direct
// truncating steps, spans by direct steps over the unclipped width, left and right clips, and
// pixel(x, y, values) for each pixel of the span.
void ReferenceTriangle(Corner c[3], int count, const int fractionBits[], const WorkerBand& band, int width,
                       const std::function<void(int, int, const int32_t*)>& pixel) {
    // Sorts pointers by y and leaves the corners in place. Rows 5, 3, 1 become 3, 1, 5 after the
    // first pass and 1, 3, 5 after the second. The strict comparisons keep corners of equal y from
    // being swapped for ever.
    Corner* p[3] = {&c[0], &c[1], &c[2]};
    for (;;) {
        if (p[0]->y > p[1]->y) std::swap(p[0], p[1]);
        if (p[1]->y > p[2]->y) { std::swap(p[1], p[2]); continue; }
        break;
    }
    // Row yC is not drawn, so a triangle that ends exactly at rowLo has nothing in the band.
    if (p[2]->y <= band.rowLo || p[0]->y >= band.rowHi) return;
    struct Edge {
        int32_t value[kMaxAttributes], step[kMaxAttributes];
    };
    auto makeEdge = [&](const Corner& from, const Corner& to) {
        Edge e{};
        const int rows = to.y - from.y;
        for (int k = 0; k < count; ++k) {
            e.value[k] = from.a[k] * (1 << fractionBits[k]);
            // Only x keeps its full difference. For the others a difference of 40000 would wrap to
            // -25536 and the edge would run the other way.
            const int32_t delta = k == 0 ? to.a[k] - from.a[k] : int16_t(uint16_t(to.a[k] - from.a[k]));
            // The division truncates towards zero: -1 over three rows with 8 fraction bits gives
            // -256 / 3 = -85. An edge without rows gets step 0, which avoids dividing by zero; its
            // loop below draws nothing.
            e.step[k] = rows > 0 ? delta * (1 << fractionBits[k]) / rows : 0;
        }
        return e;
    };
    auto span = [&](int y, const Edge& e0, const Edge& e1) {
        if (y < band.rowLo || y >= band.rowHi) return;
        const Edge *l = &e0, *r = &e1;
        int xL = e0.value[0] >> fractionBits[0], xR = e1.value[0] >> fractionBits[0];
        // An empty span must leave here, because the width is the divisor of the steps below.
        if (xL == xR) return;
        // The long edge can lie on either side, so the edges are exchanged together with their
        // columns; otherwise the values would run from the wrong end.
        if (xR < xL) std::swap(xL, xR), std::swap(l, r);
        if (xL >= width || xR <= 0) return;
        int32_t v[kMaxAttributes], d[kMaxAttributes];
        for (int k = 1; k < count; ++k) {
            v[k] = l->value[k];
            // The step comes from the whole width, before any clipping, so cutting the span at the
            // screen border does not change its gradient. The unsigned subtraction wraps where a
            // signed one could overflow.
            d[k] = int32_t(uint32_t(r->value[k]) - uint32_t(l->value[k])) / (xR - xL);
        }
        if (xL < 0) {
            // A span starting at x = -5 moves its values on by five steps, so that column 0 gets
            // what it would have had without the clip.
            for (int k = 1; k < count; ++k) v[k] = int32_t(uint32_t(v[k]) + uint32_t(d[k]) * uint32_t(-xL));
            xL = 0;
        }
        for (int x = xL; x < std::min(xR, width); ++x) {
            pixel(x, y, v);
            for (int k = 1; k < count; ++k) v[k] = int32_t(uint32_t(v[k]) + uint32_t(d[k]));
        }
    };
    auto advance = [&](Edge& e) {
        for (int k = 0; k < count; ++k) e.value[k] = int32_t(uint32_t(e.value[k]) + uint32_t(e.step[k]));
    };
    // The long edge runs through all rows and is not restarted at the middle corner. The short
    // edge is made anew there, which drops the truncation error gathered on the upper half.
    Edge longEdge = makeEdge(*p[0], *p[2]);
    Edge shortEdge = makeEdge(*p[0], *p[1]);
    // The edges advance in the loop header, also for rows that span rejects. A band therefore sees
    // the same values as a walk over the whole triangle.
    for (int y = p[0]->y; y < p[1]->y; ++y, advance(longEdge), advance(shortEdge)) span(y, longEdge, shortEdge);
    shortEdge = makeEdge(*p[1], *p[2]);
    for (int y = p[1]->y; y < p[2]->y; ++y, advance(longEdge), advance(shortEdge)) span(y, longEdge, shortEdge);
}

// Random triangles in and around a 64 x 24 area: most small, some reaching far outside it, depths
// in a narrow range so that they overlap, texture coordinates a little beyond the image at times.
ScreenVertex RandomVertex(std::mt19937& random, bool far) {
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    ScreenVertex v = MakeColourVertex(far ? in(-3000, 3000) : in(-12, 75), far ? in(-40, 60) : in(-4, 27), in(-60, 60),
                                      in(0, 255), in(0, 255), in(0, 255));
    // One draw in 41 takes the wider range, so some triangles have a coordinate outside 0 .. 511
    // and test how the fillers treat it.
    v.u = int16_t(in(0, 40) == 0 ? in(-3, 520) : in(0, 511));
    v.v = int16_t(in(0, 40) == 0 ? in(-3, 520) : in(0, 511));
    // These stay within 0 .. 510, so no triangle is dropped for its coordinates in the environment
    // run.
    v.ex = int16_t(in(0, 510));
    v.ey = int16_t(in(0, 510));
    return v;
}

struct Triangle3 {
    ScreenVertex v[3];
};
std::vector<Triangle3> RandomTriangles(unsigned seed, int count) {
    std::mt19937 random(seed);
    std::vector<Triangle3> triangles;
    for (int t = 0; t < count; ++t) {
        const bool far = t % 9 == 0;
        const ScreenVertex a = RandomVertex(random, far);
        Triangle3 tri{{a, RandomVertex(random, far), RandomVertex(random, far)}};
        // Most triangles small, as on a finely divided mesh.
        if (!far && t % 3 != 0)
            for (int k = 1; k < 3; ++k) {
                // The remainder keeps its sign, so the corner lies at most 8 columns from the
                // first one; in y the offset is -4 .. 6.
                tri.v[k].x = int16_t(a.x + (tri.v[k].x % 9));
                tri.v[k].y = int16_t(a.y + (tri.v[k].y % 7));
            }
        triangles.push_back(tri);
    }
    return triangles;
}

class TexturedPaths : public ::testing::Test {
protected:
    RasterFixture f{64, 24}, expected{64, 24};
    void SetUp() override {
        for (RasterFixture* t : {&f, &expected}) {
            FillPattern(t->texture);
            FillPattern(t->environment);
            // Makes the two images differ, so that sampling the wrong one shows up in the
            // comparison.
            for (int k = 0; k < kImageCells; ++k) t->environment[k] ^= 0x00A5C300u;
        }
    }
    void Compare(TriangleFiller filler, bool environment, const std::function<void(const Triangle3&, const WorkerBand&)>& reference) {
        const std::vector<Triangle3> triangles = RandomTriangles(environment ? 11 : 7, 600);
        for (ShadingPath path : PathsOfThisProcessor()) {
            UsePath use(path);
            for (RasterFixture* t : {&f, &expected}) {
                // Depths left by the previous path would reject pixels of the next one, so both
                // sides start afresh.
                t->ClearInteger();
                t->target.image = environment ? t->environment.data() : t->texture.data();
            }
            for (const Triangle3& t : triangles)
                for (int k = 0; k < 2; ++k) {
                    // Filler and reference take triangles and bands in the same order, which
                    // matters because equal depths are decided by who came first.
                    f.Draw(filler, t.v[0], t.v[1], t.v[2], f.RowBand(k));
                    reference(t, expected.RowBand(k));
                }
            // Two empty screens would also be equal, so the reference must have drawn a fair part
            // of the 1536 pixels.
            ASSERT_GT(expected.DrawnCount(), 500);
            EXPECT_EQ(f.screen, expected.screen) << "path " << int(path);
            EXPECT_EQ(f.depthCells, expected.depthCells) << "path " << int(path);
        }
    }
};

void ReferenceTextured(RasterFixture& e, const Triangle3& t, const WorkerBand& band, bool environment) {
    Corner c[3];
    for (int k = 0; k < 3; ++k) {
        const ScreenVertex& v = t.v[k];
        const int u = environment ? v.ex : v.u, w = environment ? v.ey : v.v;
        // One coordinate out of range at a single vertex drops the whole triangle.
        if (u < 0 || u > 511 || w < 0 || w > 511) return;
        c[k] = {v.y, {v.x, u, w, v.z}};
    }
    const int bits[] = {8, 8, 8, 8};
    const std::vector<uint32_t>& image = environment ? e.environment : e.texture;
    ReferenceTriangle(c, 4, bits, band, e.width, [&](int x, int y, const int32_t* a) {
        if (a[3] < e.Depth(x, y)) {
            e.SetDepth(x, y, a[3]);
            // Rows are 512 texels long: v = 2, u = 3 reads index 1027. The unsigned remainder
            // keeps the index inside the image, so -1 would become 262143.
            e.Pixel(x, y) = image[uint32_t((a[2] >> 8) * 512 + (a[1] >> 8)) % 262144u];
        }
    });
}

TEST_F(TexturedPaths, TextureMappingMatchesThePlainRule) {
    Compare(FillTexturedTriangle, false, [&](const Triangle3& t, const WorkerBand& b) { ReferenceTextured(expected, t, b, false); });
}

TEST_F(TexturedPaths, EnvironmentMappingMatchesThePlainRule) {
    Compare(FillTexturedTriangle, true, [&](const Triangle3& t, const WorkerBand& b) { ReferenceTextured(expected, t, b, true); });
}

TEST_F(TexturedPaths, GouraudTextureMatchesThePlainRule) {
    Compare(FillGouraudTexturedTriangle, false, [&](const Triangle3& t, const WorkerBand& band) {
        Corner c[3];
        for (int k = 0; k < 3; ++k) {
            const ScreenVertex& v = t.v[k];
            // Blue, green and red follow the depth in this order so that a[2 + ch] belongs to byte
            // ch of the texel.
            c[k] = {v.y, {v.x, v.z, v.b, v.g, v.r, v.u, v.v}};
        }
        // Depth has 7 fraction bits here and 8 in the textured rule: z = 60 is stored as 7680
        // instead of 15360.
        const int bits[] = {8, 7, 8, 8, 8, 8, 8};
        ReferenceTriangle(c, 7, bits, band, expected.width, [&](int x, int y, const int32_t* a) {
            if (a[1] >= expected.Depth(x, y)) return;
            expected.SetDepth(x, y, a[1]);
            // No vertex is rejected for its coordinates here. With v = 0, u = -1 shifts to
            // 16777215, and the remainder makes it the last texel, 262143.
            const uint32_t texel = expected.texture[((uint32_t(a[6]) >> 8) * 512 + (uint32_t(a[5]) >> 8)) % 262144u];
            uint32_t pixel = 0;
            // Each channel is scaled by colour / 256: 200 with colour 128 gives 100, and 255 with
            // 255 gives 254.
            for (int ch = 0; ch < 3; ++ch)
                pixel |= ((((texel >> (8 * ch)) & 0xFF) * uint32_t(a[2 + ch] >> 8)) >> 8) << (8 * ch);
            expected.Pixel(x, y) = pixel;
        });
    });
}

}  // namespace
