// Procedural textures, the smoothed bump map and the texture scroll.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "material/Material.h"
#include "scene/ControlTable.h"

namespace {

// The four in-place ring passes written the obvious way, as the reference.
void SmoothSlowly(std::vector<uint8_t>& c)
{
    const int n = kImageCells;
    // The cells form a ring. In C++ % keeps the sign, so adding n turns -1 into n - 1, and the
    // cell left of column 0 is the last column of the row above.
    auto at = [&](int i) { return int(c[size_t(((i % n) + n) % n)]); };
    // Away from the ends of the ring, the left and upper neighbours are already averaged in this
    // pass while the right and lower ones still hold older values; a separate output buffer would
    // give other results.
    for (int pass = 0; pass < 4; ++pass)
        for (int i = 0; i < n; ++i)
            c[size_t(i)] = uint8_t((at(i - 1) + at(i + 1) + at(i - 512) + at(i + 512)) / 4);
}

std::vector<uint8_t> BumpMap() { return std::vector<uint8_t>(gMaterial.bumpMap, gMaterial.bumpMap + kImageCells); }

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMaterial();
        ResetControlTable();
    }
};

TEST_F(TextureTest, GeneratedTexels)
{
    struct Case { int kind, u, v; uint32_t expected; };
    // Stripes are 16 columns wide and start white: 511 / 16 = 31 is odd, so red. Xor repeats the
    // low byte of u ^ v in three channels: 300 ^ 44 = 256 gives 0, and 1 ^ 256 = 257 gives 1.
    const Case cases[] = {
        {TextureKind::Stripes, 0, 0, 0xFFFFFFFF},   {TextureKind::Stripes, 15, 300, 0xFFFFFFFF},
        {TextureKind::Stripes, 16, 0, 0x00FF0000},  {TextureKind::Stripes, 511, 511, 0x00FF0000},
        {TextureKind::Stripes, 32, 7, 0xFFFFFFFF},
        {TextureKind::Xor, 3, 5, 0x00060606},       {TextureKind::Xor, 300, 44, 0x00000000},
        {TextureKind::Xor, 511, 0, 0x00FFFFFF},     {TextureKind::Xor, 1, 256, 0x00010101},
        {TextureKind::None, 0, 0, 0xFFFFFFFF},      {TextureKind::None, 511, 511, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SetButtonState(Button::Texture, c.kind);
        GenerateTexture();
        EXPECT_EQ(gMaterial.textureImage[c.v * kImageSize + c.u], c.expected)
            << "kind " << c.kind << " at " << c.u << "," << c.v;
    }
}

TEST_F(TextureTest, WhiteTextureGivesFlatMap)
{
    SetButtonState(Button::Texture, TextureKind::None);
    SetButtonState(Button::Bumps, Bumps::FromTexture);
    // The texture comes first because the heights are read from it. Equal neighbours lose nothing
    // in the average: 4 * 255 / 4 = 255.
    GenerateTexture();
    BuildBumpMap();
    for (int i = 0; i < kImageCells; ++i)
        ASSERT_EQ(gMaterial.bumpMap[i], 255) << "cell " << i;
}

TEST_F(TextureTest, StripeHeightsSmoothIntoRamps)
{
    SetButtonState(Button::Texture, TextureKind::Stripes);
    SetButtonState(Button::Bumps, Bumps::FromTexture);
    GenerateTexture();
    BuildBumpMap();

    // A height is the mean of the three colour channels, so red 0x00FF0000 gives 255 / 3 = 85.
    std::vector<uint8_t> expected(kImageCells);
    for (int i = 0; i < kImageCells; ++i)
        expected[size_t(i)] = ((i % 512) / 16) % 2 ? 85 : 255;
    SmoothSlowly(expected);
    ASSERT_EQ(BumpMap(), expected);

    // Rounding down in the averages wears the white plateau a little below 255.
    const uint8_t* row = gMaterial.bumpMap + 100 * kImageSize;
    EXPECT_GE(row[8], 250);    // middle of a white stripe
    // Rounding down holds the red floor, as (85 + 85 + 85 + 86) / 4 is still 85.
    EXPECT_EQ(row[24], 85);    // middle of a red stripe
    for (int x = 12; x < 20; ++x)
        EXPECT_GT(row[x], row[x + 1]) << "ramp at " << x;
    EXPECT_LT(row[0], row[8] - 40);   // the left neighbour is the red last column of the row above
}

TEST_F(TextureTest, RandomMapMatchesReferenceAndChangesOnEveryBuild)
{
    SetButtonState(Button::Bumps, Bumps::Random);
    gMaterial.randomSeed = 0x1234;
    BuildBumpMap();
    const std::vector<uint8_t> first = BumpMap();

    std::vector<uint8_t> expected(kImageCells);
    // The build moved the seed on; restoring it replays one draw per cell in index order, before
    // any smoothing.
    gMaterial.randomSeed = 0x1234;
    for (uint8_t& cell : expected)
        cell = uint8_t(RandomInRange(0, 255));
    SmoothSlowly(expected);
    ASSERT_EQ(first, expected);

    // Without reseeding, this build goes on from the seed the earlier draws left.
    BuildBumpMap();
    EXPECT_NE(BumpMap(), first);
}

// Gives each cell its own value, from 1 to 262144, so a texel taken from the wrong place shows.
uint32_t ScrollPattern(int c, int r) { return uint32_t(r) * 512 + uint32_t(c) + 1; }

TEST(TextureScroll, MatchesTheRowThenColumnMoveAndStaysInside)
{
    // A shift of 512 or more finds no source inside the image, so that axis stays as it is.
    const int moves[][2] = {{3, 2}, {-3, -2}, {5, 0}, {0, -7}, {-4, 6}, {511, -511}, {512, 0}, {0, -512},
                            {-40000, 40000}, {0, 0}};
    std::vector<uint32_t> reference(kImageCells), rows(kImageCells);
    for (const auto& m : moves) {
        const int dx = m[0], dy = m[1];
        for (int r = 0; r < kImageSize; ++r)
            for (int c = 0; c < kImageSize; ++c)
                gMaterial.textureImage[r * kImageSize + c] = ScrollPattern(c, r);
        // With dy = 2, row 509 takes row 511, while rows 510 and 511 have no source and keep their
        // own content.
        for (int r = 0; r < kImageSize; ++r)
            for (int c = 0; c < kImageSize; ++c)
                rows[r * 512 + c] = (r + dy >= 0 && r + dy < 512) ? ScrollPattern(c, r + dy) : ScrollPattern(c, r);
        // Reads the rows already moved: for {3, 2}, column 511 of row 0 has no source column and
        // keeps what came from row 2.
        for (int r = 0; r < kImageSize; ++r)
            for (int c = 0; c < kImageSize; ++c)
                reference[r * 512 + c] = (c + dx >= 0 && c + dx < 512) ? rows[r * 512 + c + dx] : rows[r * 512 + c];
        ScrollTexture(dx, dy);
        EXPECT_EQ(0, std::memcmp(reference.data(), gMaterial.textureImage, kImageCells * 4)) << dx << ", " << dy;
    }
}

} // namespace
