// Procedural textures and the smoothed bump map.
#include <gtest/gtest.h>
#include <vector>
#include "material/Material.h"
#include "scene/ControlTable.h"

namespace {

// The four in-place ring passes written the obvious way, as the reference.
void SmoothSlowly(std::vector<uint8_t>& c)
{
    const int n = kImageCells;
    auto at = [&](int i) { return int(c[size_t(((i % n) + n) % n)]); };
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

    std::vector<uint8_t> expected(kImageCells);
    for (int i = 0; i < kImageCells; ++i)
        expected[size_t(i)] = ((i % 512) / 16) % 2 ? 85 : 255;
    SmoothSlowly(expected);
    ASSERT_EQ(BumpMap(), expected);

    // Rounding down in the averages wears the white plateau a little below 255.
    const uint8_t* row = gMaterial.bumpMap + 100 * kImageSize;
    EXPECT_GE(row[8], 250);    // middle of a white stripe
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
    gMaterial.randomSeed = 0x1234;
    for (uint8_t& cell : expected)
        cell = uint8_t(RandomInRange(0, 255));
    SmoothSlowly(expected);
    ASSERT_EQ(first, expected);

    BuildBumpMap();
    EXPECT_NE(BumpMap(), first);
}

} // namespace
