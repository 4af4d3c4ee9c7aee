// Image textures: the bilinear resampling to 512 x 512, decoding PNG, JPEG, BMP and TGA files, key X
// with image files, and refused images.
#include "tests/io/ObjectFileFixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>

#include "app/Input.h"
#include "scene/ControlTable.h"

using namespace iotest;

namespace {

// Checks the path from encoded picture bytes to the 512 x 512 texture in gMaterial. The resampling
// tests hand 0x00RRGGBB pixels straight to ApplyImageTexture, the decoding tests stop at the
// output of PlatformDecodeImage, and the key X test drives the whole chain through the window
// procedure. The tests share gMaterial.textureImage, so the fixture fills it with this marker
// colour before each one; a texel that still holds the marker was not written.
constexpr uint32_t kUntouched = 0x00ABCDEF;
const std::string kImageMessage = "Not a PNG, JPEG, BMP or TGA image or read error.";

class ImageTextureTest : public ObjectFileTest {
protected:
    TemporaryFolder folder;
    void SetUp() override {
        ObjectFileTest::SetUp();
        ResetMaterial();
        ResetControlTable();   // key X goes through the window procedure and its button dispatch
        // The fill comes after the resets, so whatever they leave in the texture is replaced by
        // the marker.
        for (uint32_t& texel : gMaterial.textureImage) texel = kUntouched;
    }
};

// Rows are stored one after another with a stride of 512. Nothing is range-checked, so x and y
// must stay within 0 to 511.
uint32_t Texel(int x, int y) { return gMaterial.textureImage[y * 512 + x]; }
// Shift 16 picks red, 8 green and 0 blue: ChannelOf(0x00C86432, 16) is 0xC8 = 200. The result is a
// signed int so that two channels can be subtracted.
int ChannelOf(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// Pixels whose three channels all differ, from x, y and a seed.
std::vector<uint32_t> Pattern(int width, int height, int seed) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    // The masks wrap each channel into a byte: with seed 9, x = 100 gives red 309 & 255 = 53. The
    // top byte stays 0, which lets whole pixels be compared with texels and decoded pixels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = uint32_t((x * 3 + seed) & 255) << 16 | uint32_t((y * 5 + seed) & 255) << 8 |
                                            uint32_t((x + y + seed) & 255);
    return pixels;
}

// ---- resampling

TEST_F(ImageTextureTest, A512PictureIsCopiedAsItIs) {
    const std::vector<uint32_t> pixels = Pattern(512, 512, 9);
    ASSERT_TRUE(ApplyImageTexture(pixels.data(), 512, 512));
    // Comparing vectors compares lengths too, so this also needs kImageCells to be 512 x 512 =
    // 262,144.
    EXPECT_EQ(std::vector<uint32_t>(gMaterial.textureImage, gMaterial.textureImage + kImageCells), pixels);
}

TEST_F(ImageTextureTest, OtherSizesAreResampledBilinearly) {
    // 2 x 2: texel centres map onto pixel centres, so the outer quarter keeps the corner colours and
    // the middle blends evenly.
    const std::vector<uint32_t> corners = {0x00000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
    ASSERT_TRUE(ApplyImageTexture(corners.data(), 2, 2));
    EXPECT_EQ(Texel(0, 0), 0u);
    // Texel x lies at (x + 0.5) * 2 / 512 - 0.5 in the source. For 127 that is -0.002, held at
    // pixel 0; 128 is the first column to blend.
    EXPECT_EQ(Texel(127, 127), 0u);
    EXPECT_EQ(Texel(511, 0), 0x00FF0000u);
    EXPECT_EQ(Texel(0, 511), 0x0000FF00u);
    EXPECT_EQ(Texel(511, 511), 0x000000FFu);
    // Column 255 lies at 0.49805 between the two pixel columns: 255 * 0.49805 = 127.0.
    EXPECT_EQ(ChannelOf(Texel(255, 0), 16), 127);
    // 255 x 0.50195 = 127.998, which gives 128 only when the result is rounded, not truncated.
    EXPECT_EQ(ChannelOf(Texel(256, 0), 16), 128);
    // Texel 256 lies at 0.50195: each corner colour weighs 0.50195 x 0.49805 or so, 255 x 0.25 = 64.
    const uint32_t middle = Texel(256, 256);
    // Red and green weigh 0.249996 (63.75) and blue 0.25195 (64.25), so all three meet at 64 after
    // rounding to nearest.
    for (int shift : {0, 8, 16}) EXPECT_EQ(ChannelOf(middle, shift), 64) << shift;

    // A ramp 1024 wide halves: texel x lies on the pixels 2x and 2x + 1, blended evenly.
    std::vector<uint32_t> ramp(1024 * 3);
    // x / 4 runs from 0 to 255 and so stays within the blue channel. The three rows are alike, so
    // vertical blending cannot alter the result.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 1024; ++x) ramp[size_t(y) * 1024 + x] = uint32_t(x / 4);
    ASSERT_TRUE(ApplyImageTexture(ramp.data(), 1024, 3));
    for (int x : {0, 1, 100, 511}) {
        // The inner divisions are integer ones, as in the ramp. Pixels 2x and 2x + 1 share one
        // step of four, so the expected value is whole: x = 100 reads pixels 200 and 201, both 50.
        const float expected = (float((2 * x) / 4) + float((2 * x + 1) / 4)) / 2;
        EXPECT_EQ(ChannelOf(Texel(x, 200), 0), int(std::lround(expected))) << x;
    }
    // A single pixel fills the texture.
    const uint32_t one = 0x00123456;
    ASSERT_TRUE(ApplyImageTexture(&one, 1, 1));
    // 997 is odd and so shares no factor with 512, which makes the 263 samples fall in different
    // columns.
    for (int k = 0; k < kImageCells; k += 997) EXPECT_EQ(gMaterial.textureImage[k], one);
}

TEST_F(ImageTextureTest, ImpossibleSizesAreRefused) {
    const uint32_t one = 0x00123456;
    // Zero width, zero height, a negative side and one past the limit. The pointer covers a single
    // pixel, so the size has to be refused before pixels are read.
    for (auto size : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-5, 3}, std::pair{kMaxImageSide + 1, 1}}) {
        EXPECT_FALSE(ApplyImageTexture(&one, size.first, size.second)) << size.first << "x" << size.second;
    }
    EXPECT_FALSE(ApplyImageTexture(nullptr, 4, 4));
    EXPECT_EQ(Texel(0, 0), kUntouched);
}

// ---- decoding files

// A picture written by SDL2_image (PNG, JPEG) or SDL (BMP) from 0x00RRGGBB pixels, or a TGA written here.
std::vector<uint8_t> ImageFile(const std::string& kind, const std::vector<uint32_t>& pixels, int width, int height,
                               const std::string& path) {
    if (kind == "tga") {
        // An 18-byte header: type 2 is uncompressed true colour, and width and height are
        // little-endian, so 37 is stored as 0x25, 0x00.
        std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                                    uint8_t(height), uint8_t(height >> 8), 24, 0x20};   // top-down, 24-bit
        // TGA stores blue, green, red, hence the low byte first. No row is padded.
        for (uint32_t p : pixels) {
            tga.push_back(uint8_t(p));
            tga.push_back(uint8_t(p >> 8));
            tga.push_back(uint8_t(p >> 16));
        }
        return tga;
    }
    // The surface borrows the vector's memory, so pixels must outlive it, and SDL_FreeSurface
    // leaves that memory alone. The const_cast is needed because SDL takes a non-const pointer;
    // saving only reads.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.data()), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGB888);
    if (kind == "png") IMG_SavePNG(surface, path.c_str());
    if (kind == "jpg") IMG_SaveJPG(surface, path.c_str(), 100);
    if (kind == "bmp") SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
    std::vector<uint8_t> bytes;
    ReadWholeFile(path, &bytes);
    return bytes;
}

TEST_F(ImageTextureTest, EveryKindDecodes) {
    // The sides differ, which exposes swapped dimensions, and a 24-bit row of 37 pixels takes 111
    // bytes, not a multiple of four, which exposes mistakes in row padding.
    const std::vector<uint32_t> pixels = Pattern(37, 23, 40);
    for (const char* kind : {"png", "jpg", "bmp", "tga"}) {
        SCOPED_TRACE(kind);
        const std::string path = (folder.path / (std::string("image.") + kind)).string();
        const std::vector<uint8_t> bytes = ImageFile(kind, pixels, 37, 23, path);
        std::vector<uint32_t> decoded;
        int width = 0, height = 0;
        // TGA has no signature at its start, so the caller has to say that the name marks it as
        // one.
        ASSERT_TRUE(PlatformDecodeImage(bytes, std::string(kind) == "tga", kMaxImageSide, &decoded, &width, &height));
        // Asserted rather than expected, because the loop below indexes decoded by the size of
        // pixels.
        ASSERT_EQ(width, 37);
        ASSERT_EQ(height, 23);
        int worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(ChannelOf(decoded[i], shift) - ChannelOf(pixels[i], shift)));
        EXPECT_LE(worst, std::string(kind) == "jpg" ? 40 : 0);   // JPEG is lossy
    }
}

TEST_F(ImageTextureTest, AlphaIsDropped) {
    // A PNG with alpha: a fully transparent pixel keeps its own colour.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
    uint8_t* p = static_cast<uint8_t*>(surface->pixels);
    // RGBA32 means this byte order in memory on any machine, so the bytes can be copied in
    // directly.
    const uint8_t rgba[8] = {200, 100, 50, 0, 10, 20, 30, 128};
    std::memcpy(p, rgba, 8);
    const std::string path = (folder.path / "alpha.png").string();
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0);
    SDL_FreeSurface(surface);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path, &bytes));
    std::vector<uint32_t> decoded;
    int width = 0, height = 0;
    ASSERT_TRUE(PlatformDecodeImage(bytes, false, kMaxImageSide, &decoded, &width, &height));
    // 200, 100, 50 are C8, 64, 32. The second pixel shows that colours are not scaled by alpha: at
    // alpha 128 its red of 10 would have become 5.
    EXPECT_EQ(decoded, (std::vector<uint32_t>{0x00C86432, 0x000A141E}));
}

TEST_F(ImageTextureTest, BrokenAndOversizedImagesAreRefused) {
    const std::vector<uint32_t> pixels = Pattern(16, 16, 3);
    const std::vector<uint8_t> png = ImageFile("png", pixels, 16, 16, (folder.path / "a.png").string());
    const std::vector<uint8_t> jpg = ImageFile("jpg", pixels, 16, 16, (folder.path / "a.jpg").string());
    const std::vector<uint8_t> bmp = ImageFile("bmp", pixels, 16, 16, (folder.path / "a.bmp").string());
    const std::vector<uint8_t> tga = ImageFile("tga", pixels, 16, 16, "");
    std::vector<uint8_t> pngHuge = png;   // IHDR claims 100000 x 16
    // The width is a big-endian number at bytes 16 to 19, after the signature, chunk length and
    // chunk type. Byte 16 is already 0, giving 0x000186A0 = 100,000.
    pngHuge[17] = 0x01; pngHuge[18] = 0x86; pngHuge[19] = 0xA0;
    std::vector<uint8_t> bmpHuge = bmp;   // 20000 wide
    // The BMP width starts at byte 18, little-endian: 0x4E20 = 20,000.
    bmpHuge[18] = 0x20; bmpHuge[19] = 0x4E;
    std::vector<uint8_t> tgaHuge = tga;   // 65535 x 65535
    tgaHuge[12] = tgaHuge[13] = tgaHuge[14] = tgaHuge[15] = 0xFF;
    std::vector<uint8_t> jpgHuge = jpg;   // the start-of-frame segment claims 65000 rows
    // After the marker FF C0 come two length bytes and one precision byte, so the height is at i +
    // 5, big-endian: 0xFDE8 = 65,000.
    for (size_t i = 2; i + 9 < jpgHuge.size(); ++i)
        if (jpgHuge[i] == 0xFF && jpgHuge[i + 1] == 0xC0) { jpgHuge[i + 5] = 0xFD; jpgHuge[i + 6] = 0xE8; break; }
    // keep must not exceed the size of b.
    auto cut = [](const std::vector<uint8_t>& b, size_t keep) { return std::vector<uint8_t>(b.begin(), b.begin() + keep); };
    std::vector<uint8_t> pngCorrupt = png;
    // The signature and IHDR (33 bytes) and the closing 12-byte IEND chunk stay intact, so only
    // what lies between them is damaged.
    for (size_t i = 40; i < pngCorrupt.size() - 12; ++i) pngCorrupt[i] ^= 0x5A;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool tgaByName;
    } cases[] = {
        {"empty", {}, false},
        {"png cut", cut(png, png.size() / 2), false},
        {"png signature only", cut(png, 8), false},
        {"png corrupt data", pngCorrupt, false},
        {"png too wide", pngHuge, false},
        {"jpg cut", cut(jpg, 40), false},
        {"jpg too tall", jpgHuge, false},
        {"bmp cut", cut(bmp, 30), false},
        {"bmp too wide", bmpHuge, false},
        {"tga header cut", cut(tga, 10), true},   // a cut pixel block is filled in by the library
        {"tga too big", tgaHuge, true},
        {"tga not named so", tga, false},
        {"text", Bytes("not an image at all"), true},
        {"gif", Bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00;"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> decoded;
        int width = 0, height = 0;
        EXPECT_FALSE(PlatformDecodeImage(c.bytes, c.tgaByName, kMaxImageSide, &decoded, &width, &height));
    }
    // The side limit is the caller's.
    std::vector<uint32_t> decoded;
    int width = 0, height = 0;
    // The limit is inclusive: a 16 x 16 picture fails at 15 and passes at 16.
    EXPECT_FALSE(PlatformDecodeImage(png, false, 15, &decoded, &width, &height));
    EXPECT_TRUE(PlatformDecodeImage(png, false, 16, &decoded, &width, &height));
}

// ---- key X

void PressKeyX(const std::string& path) {
    // The answer must be queued before the key goes down, since handling the key asks for the file
    // name. 0x58 is the virtual key code of X.
    PlatformQueueDialogAnswer(path, false);
    WindowProcedure(WindowMessage{Message::KeyDown, 0x58, 0, 0});
    WindowProcedure(WindowMessage{Message::KeyUp, 0x58, 0, 0});
}

TEST_F(ImageTextureTest, KeyXTakesImagesByNameAndRawFilesAsBefore) {
    EXPECT_TRUE(IsImageTextureName("a.PNG"));
    EXPECT_TRUE(IsImageTextureName("dir/b.jpeg"));
    EXPECT_FALSE(IsImageTextureName("c.raw"));
    // Without a dot, "png" is a bare file name and not an extension.
    EXPECT_FALSE(IsImageTextureName("png"));

    const std::vector<uint32_t> pixels = Pattern(512, 512, 77);
    const std::string png = (folder.path / "Texture.PNG").string();
    folder.Write("Texture.PNG", ImageFile("png", pixels, 512, 512, png));
    testing::internal::CaptureStderr();
    PressKeyX(png);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::vector<uint32_t>(gMaterial.textureImage, gMaterial.textureImage + kImageCells), pixels);

    // A raw file with the same texels gives the same texture.
    std::vector<uint8_t> raw;
    // Blue, green, red per texel with no header: 512 x 512 x 3 = 786,432 bytes.
    for (uint32_t p : pixels) raw.insert(raw.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    // The marker is put back because the PNG left the very texels expected next; a raw load that
    // did nothing would otherwise pass.
    for (uint32_t& texel : gMaterial.textureImage) texel = kUntouched;
    PressKeyX(folder.Write("same.raw", raw));
    EXPECT_EQ(std::vector<uint32_t>(gMaterial.textureImage, gMaterial.textureImage + kImageCells), pixels);

    // A PNG's bytes named .raw are a (too short) raw file; a raw file named .png is not an image.
    const std::vector<uint32_t> before(gMaterial.textureImage, gMaterial.textureImage + kImageCells);
    std::vector<uint8_t> pngBytes;
    ASSERT_TRUE(ReadWholeFile(png, &pngBytes));
    testing::internal::CaptureStderr();
    PressKeyX(folder.Write("image.raw", pngBytes));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Not an RAW 512X512 file"), std::string::npos);
    testing::internal::CaptureStderr();
    PressKeyX(folder.Write("raw.png", raw));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(kImageMessage), std::string::npos);
    testing::internal::CaptureStderr();
    PressKeyX((folder.path / "missing.png").string());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(kImageMessage), std::string::npos);
    EXPECT_EQ(std::vector<uint32_t>(gMaterial.textureImage, gMaterial.textureImage + kImageCells), before);
}

}  // namespace
