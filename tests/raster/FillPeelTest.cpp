// Tests of depth peeling: whole mode-20 frames of hand-made layer stacks, and the fragment-total guard.
#include <gtest/gtest.h>
#include <algorithm>

#include <random>
#include <vector>

#include "app/App.h"
#include "material/Material.h"
#include "pipeline/FrameBuffers.h"
#include "pipeline/Pipeline.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include "tests/pipeline/ScreenMesh.h"

namespace {

constexpr int kW = 40, kH = 40;
constexpr int kDark = 20;   // texture coordinate of a black texel

uint8_t Channel(uint32_t pixel, int byte) { return uint8_t(pixel >> (8 * byte)); }

// 40 x 40 frames of mode 20. Every layer is one triangle over the whole area at a constant depth
// with a constant texture coordinate, so each sample is one texel exactly. The lights are fixed
// so that the light term is exact too: ambient 200 in blue, green and red, and no diffuse term,
// whatever the rounding of the normalised normal.
class PeelFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartScreenFrame(kW, kH, 20));
        for (LightVector& l : gMaterial.lightVectors) l = LightVector{};
        gMaterial.lightVectors[0] = LightVector{{0.0f, 0.0f, -1.0f, 0.0f}, {}, {200.0f, 200.0f, 200.0f, 0.0f}, {}};
        std::fill(std::begin(gMaterial.textureImage), std::end(gMaterial.textureImage), 0u);
    }
    void TearDown() override { ResetMesh(); }

    static void SetTexel(int u, int v, uint32_t texel) { gMaterial.textureImage[v * kImageSize + u] = texel; }

    // One whole-area layer per entry: its depth and the texture coordinate it samples (u = v).
    struct Layer { float depth; int texel; };
    static void SetLayers(const std::vector<Layer>& layers) {
        std::vector<Vec3f> screen;
        std::vector<Triangle> triangles;
        for (const Layer& l : layers) {
            const uint16_t first = uint16_t(screen.size());
            screen.push_back({-50, -50, l.depth});
            screen.push_back({150, -50, l.depth});
            screen.push_back({-50, 150, l.depth});
            triangles.push_back({first, uint16_t(first + 1), uint16_t(first + 2)});
        }
        SetScreenMesh(screen, triangles, kW, kH);
        for (const Layer& l : layers) {
            const size_t i = &l - layers.data();
            for (int j = 0; j < 3; ++j) gMesh.texCoords[3 * i + j] = {int16_t(l.texel), int16_t(l.texel)};
        }
    }
    static uint32_t Pixel(int x, int y) { return gFrame.screenBuffer[y * kW + x]; }
};

// Only the layer of rank k samples a bright texel (blue 250); the rest sample black. The layer
// adds round(200 x 250 x (10 - k) x 0.1) / 256: weights 1.0 down to 0.1 for the nearest ten,
// nothing from the eleventh on. The layers arrive out of depth order, so the depth pass sorts.
TEST_F(PeelFrameTest, EachOfTheNearestTenLayersAddsWithItsWeight) {
    const uint8_t expected[12] = {195, 175, 156, 136, 117, 97, 78, 58, 39, 19, 0, 0};
    const int arrival[12] = {7, 2, 11, 0, 5, 9, 1, 10, 3, 6, 8, 4};   // rank of the i-th triangle
    SetTexel(10, 10, 0x000000FA);
    for (int rank = 0; rank < 12; ++rank) {
        std::vector<Layer> layers;
        for (int r : arrival) layers.push_back({100.0f + 10.0f * r, r == rank ? 10 : kDark});
        SetLayers(layers);
        RenderFrame();
        for (const auto& [x, y] : {std::pair{20, 20}, {0, 1}, {kW - 1, kH - 1}, {25, 7}})
            ASSERT_EQ(Pixel(x, y), expected[rank]) << "rank " << rank << " at " << x << "," << y;
        EXPECT_EQ(Pixel(20, 0), 0u) << "row 0 is never drawn";
    }
}

// A pixel with more fragments than its count can hold (300, counted as 255) keeps the nearest:
// the nearest layer comes last and still shows at weight 1.0.
TEST_F(PeelFrameTest, ASaturatedCountKeepsTheNearestFragments) {
    SetTexel(10, 10, 0x000000FA);
    std::vector<Layer> layers;
    for (int i = 0; i < 299; ++i) layers.push_back({1000.0f - 2.0f * i, kDark});
    layers.push_back({10.0f, 10});
    SetLayers(layers);
    RenderFrame();
    EXPECT_EQ(gFrame.fragmentCounts[20 * kW + 20], 255);
    EXPECT_EQ(Pixel(20, 20), 195u);
}

// Texel blue 100 and red 100 under a red specular term of 50 on light 0, which faces the normal:
// blue adds 78 at weight 1.0 (20000 / 256) and 70 at 0.9; red adds 97 where the layer is 0
// ((200 + 50 d^16) x 100 / 256 with d^16 just under 1) and 70 at layer 1. Layers closer than 1.1
// in depth share layer 0: both full weight, both with the highlight; the sums saturate at 255.
TEST_F(PeelFrameTest, LayersWithin1Point1ShareLayerZeroAndOnlyLayerZeroIsSpecular) {
    gMaterial.lightVectors[0].specular[2] = 50.0f;
    SetTexel(10, 10, 0x00640064);
    const struct { std::vector<float> depths; uint8_t blue, red; } cases[] = {
        {{100.0f}, 78, 97},
        {{100.0f, 105.0f}, 78 + 70, 97 + 70},
        {{105.0f, 100.0f}, 78 + 70, 97 + 70},
        {{100.0f, 101.0f}, 78 + 78, 97 + 97},
        {{101.0f, 100.0f, 105.0f}, 78 + 78 + 62, 255},   // third layer: rank 2, weight 0.8
    };
    for (const auto& c : cases) {
        std::vector<Layer> layers;
        for (float d : c.depths) layers.push_back({d, 10});
        SetLayers(layers);
        RenderFrame();
        const uint32_t p = Pixel(20, 20);
        EXPECT_EQ(Channel(p, 0), c.blue) << c.depths.size() << " layers, first at " << c.depths[0];
        EXPECT_EQ(Channel(p, 1), 0);
        EXPECT_EQ(Channel(p, 2), c.red) << c.depths.size() << " layers, first at " << c.depths[0];
    }
}

// The four threads between them draw every row but row 0, edge to edge; with motion blur the
// layers add onto the faded picture, and row 0 keeps what the blur left there (0).
TEST_F(PeelFrameTest, QuadrantsCoverEveryRowButRowZero) {
    SetTexel(10, 10, 0x00101010);
    SetLayers({{100.0f, 10}});
    for (int blur : {OnOff::Off, OnOff::On}) {
        SetButtonState(Button::MotionBlur, blur);
        FillCells(gFrame.screenBuffer, kW * kH, 0x00010101);
        RenderFrame();
        int drawn = 0;
        for (int y = 1; y < kH; ++y)
            for (int x = 0; x < kW; ++x) drawn += Pixel(x, y) != 0 && Pixel(x, y) != 0x00010101;
        EXPECT_EQ(drawn, kW * (kH - 1)) << blur;
        for (int x = 0; x < kW; ++x) ASSERT_EQ(Pixel(x, 0), 0u) << x;
    }
}

// The frame's peeling (bands of rows in one walk, taken by any number of workers, on four or
// eight lanes) draws exactly what the plain passes draw: PeelQuadrant over each quadrant, every
// triangle in mesh order, on the frame thread. Random triangles give pixels of one to a dozen
// fragments, equal depths and depths within 1.1 of each other, texture coordinates past 510 and
// a zero normal, over a stack of triangles on one corner: 13 deep, or 270, whose pixels count
// 255 and whose bands hold more fragments than one walk queues.
TEST(PeelPaths, TheFramesBandsDrawWhatThePlainQuadrantPassesDraw) {
    constexpr int kAreaW = 96, kAreaH = 64;
    constexpr size_t kCells = size_t(kAreaW) * kAreaH;
    for (const int stacked : {13, 270}) {
        ASSERT_TRUE(StartScreenFrame(kAreaW, kAreaH, 20));
        PrepareLightsAtStartUp();
        GenerateTexture();
        std::mt19937 random(20 + stacked);
        auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
        const float depths[] = {100.0f, 100.0f, 100.5f, 101.0f, 103.0f};
        std::vector<Vec3f> screen;
        std::vector<Triangle> triangles;
        for (int t = 0; t < 110 + stacked; ++t) {
            const uint16_t first = uint16_t(screen.size());
            const float cx = uniform(-10.0f, kAreaW + 10.0f), cy = uniform(-10.0f, kAreaH + 10.0f);
            const float size = uniform(4.0f, 30.0f);
            for (int k = 0; k < 3; ++k) {
                const float z = random() % 3 == 0 ? depths[random() % 5] : uniform(50.0f, 200.0f);
                if (t < 110) screen.push_back({cx + uniform(-size, size), cy + uniform(-size, size), z});
                else screen.push_back({(k == 1 ? 60.0f : -20.0f) + uniform(0, 4), (k == 2 ? 60.0f : -20.0f) + uniform(0, 4), z});
            }
            triangles.push_back({first, uint16_t(first + 1), uint16_t(first + 2)});
        }
        SetScreenMesh(screen, triangles, kAreaW, kAreaH);
        for (uint32_t i = 0; i < gMesh.vertexCount; ++i) {
            gMesh.vertexNormals[i] = i == 5 ? Vec3f{0.0f, 0.0f, 0.0f}
                                            : Vec3f{uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f), uniform(-1.0f, 0.0f)};
            gMesh.texCoords[i] = {int16_t(random() % 600), int16_t(random() % 600)};
        }

        RenderFrame();   // the view positions of the frame, and the plain passes' reference
        std::vector<uint32_t> plain(gFrame.screenBuffer, gFrame.screenBuffer + kCells);
        FillCells(gFrame.screenBuffer, uint32_t(kCells), 0);
        PrepareFragments();
        const std::vector<uint32_t> starts(gFrame.secondDepthBuffer, gFrame.secondDepthBuffer + kCells);
        for (int q = 0; q < 4; ++q) RunPeelQuadrant(q);
        ReleaseFragments();
        plain.assign(gFrame.screenBuffer, gFrame.screenBuffer + kCells);
        size_t deep = 0;
        for (size_t i = 0; i < kCells; ++i) deep += gFrame.fragmentCounts[i] > 10;
        EXPECT_GT(deep, 0u) << "some pixels have more than ten fragments";
        if (stacked > 255) {
            EXPECT_EQ(gFrame.fragmentCounts[8 * kAreaW + 10], 255);
        }

        for (const ShadingPath path : {ShadingPath::Sse3, DetectShadingPath()}) {
            SetShadingPath(path);
            for (const int threads : {-1, 1, 3, 0}) {
                SetRenderThreads(threads);
                FillCells(gFrame.screenBuffer, uint32_t(kCells), 0x12345678);
                RenderFrame();
                size_t differ = 0;
                for (size_t i = 0; i < kCells; ++i) differ += gFrame.screenBuffer[i] != plain[i];
                EXPECT_EQ(differ, 0u) << "stack " << stacked << ", threads " << threads << ", path " << int(path);
                EXPECT_TRUE(std::equal(starts.begin(), starts.end(), gFrame.secondDepthBuffer)) << threads;
            }
        }
        SetRenderThreads(-1);
        SetShadingPath(DetectShadingPath());
        ResetMesh();
    }
}

// 255 fragments in each of 17 million pixels pass 2^32: the sum is exact in 64 bits, and a total
// above the cap is refused with "Memory fail." (once) and no array.
TEST(FragmentTotal, IsSummedIn64BitsAndRefusedAboveTheCap) {
    const size_t cells = 17'000'000 + 5;   // not a multiple of 16
    std::vector<uint8_t> counts(cells, 255);
    counts[cells - 1] = 7;
    EXPECT_EQ(SumFragmentCounts(counts.data(), cells), uint64_t(cells - 1) * 255 + 7);
    EXPECT_GT(SumFragmentCounts(counts.data(), cells), kMaxFragmentTotal);

    ResetAllSubsystems();
    EXPECT_FALSE(ReserveFragments(kMaxFragmentTotal + 1));
    EXPECT_EQ(gPipeline.fragmentArray, nullptr);
    EXPECT_TRUE(gPipeline.memoryFailShown);
    ResetAllSubsystems();
    EXPECT_TRUE(ReserveFragments(12));
    EXPECT_NE(gPipeline.fragmentArray, nullptr);
    EXPECT_FALSE(gPipeline.memoryFailShown);
    ResetAllSubsystems();   // releases the array
}

// The array's memory stays for the next frame whose total fits it (an eighth more than asked
// for), a larger total gets memory of its full size, and a total above the cap gets none even
// while memory is kept.
TEST(FragmentTotal, TheArraysMemoryServesTheNextFramesThatFitIt) {
    ResetAllSubsystems();
    ASSERT_TRUE(ReserveFragments(1000));
    float* const first = gPipeline.fragmentArray;
    ReleaseFragments();
    EXPECT_EQ(gPipeline.fragmentArray, nullptr);
    ASSERT_TRUE(ReserveFragments(1125));
    EXPECT_EQ(gPipeline.fragmentArray, first);
    std::fill(gPipeline.fragmentArray, gPipeline.fragmentArray + 1125, 1.0f);
    ReleaseFragments();
    ASSERT_TRUE(ReserveFragments(5000));
    std::fill(gPipeline.fragmentArray, gPipeline.fragmentArray + 5000, 2.0f);   // every slot is there
    ReleaseFragments();
    EXPECT_FALSE(ReserveFragments(kMaxFragmentTotal + 1));
    EXPECT_EQ(gPipeline.fragmentArray, nullptr);
    EXPECT_TRUE(gPipeline.memoryFailShown);
    ResetAllSubsystems();
}

// A stack of whole-area triangles on a 1280 x 1024 area: 206 of them count 206 x 1280 x 1023
// fragments, just above the cap of 256 Mi. That frame allocates nothing, draws nothing, leaves no
// count or start behind and asks once for "Memory fail."; the next such frame asks no more. A
// thin stack of the same triangles on the same area is drawn.
TEST(FragmentTotal, AFrameAboveTheCapDrawsNothingAndReportsOnce) {
    constexpr int kBigW = 1280, kBigH = 1024;
    constexpr size_t kCells = size_t(kBigW) * kBigH;
    ASSERT_TRUE(StartScreenFrame(kBigW, kBigH, 20));
    gMaterial.lightVectors[0] = LightVector{{0.0f, 0.0f, -1.0f, 0.0f}, {}, {200.0f, 200.0f, 200.0f, 0.0f}, {}};
    std::fill(std::begin(gMaterial.textureImage), std::end(gMaterial.textureImage), 0x00808080u);
    const std::vector<Vec3f> screen = {{-10, -10, 100}, {3 * kBigW, -10, 100}, {-10, 3 * kBigH, 100}};
    const auto drawn = [&] {
        size_t n = 0;
        for (size_t i = 0; i < kCells; ++i) n += gFrame.screenBuffer[i] != 0;
        return n;
    };
    const auto leftBehind = [&] {
        size_t n = 0;
        for (size_t i = 0; i < kCells; ++i) n += gFrame.fragmentCounts[i] != 0 || gFrame.secondDepthBuffer[i] != 0;
        return n;
    };

    SetScreenMesh(screen, std::vector<Triangle>(206, Triangle{0, 1, 2}), kBigW, kBigH);
    ASSERT_GT(uint64_t(206) * kBigW * (kBigH - 1), kMaxFragmentTotal);
    for (int frame = 0; frame < 2; ++frame) {
        RenderFrame();
        EXPECT_EQ(gPipeline.fragmentArray, nullptr);
        EXPECT_EQ(gPipeline.fragmentTotal, 0u);
        EXPECT_EQ(drawn(), 0u) << frame;
        EXPECT_EQ(leftBehind(), 0u) << frame;
        EXPECT_TRUE(gPipeline.memoryFailShown);
        EXPECT_EQ(gPipeline.memoryFailPending, frame == 0) << frame;
        gPipeline.memoryFailPending = false;   // as the main loop does once it has shown the message
    }

    SetScreenMesh(screen, std::vector<Triangle>(2, Triangle{0, 1, 2}), kBigW, kBigH);
    RenderFrame();
    EXPECT_EQ(gPipeline.fragmentTotal, uint32_t(2 * kBigW * (kBigH - 1)));
    EXPECT_EQ(drawn(), size_t(kBigW) * (kBigH - 1));
    EXPECT_FALSE(gPipeline.memoryFailPending);
    ResetMesh();
}

}  // namespace
