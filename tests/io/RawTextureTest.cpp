// Raw texture loading: size checks, the texel conversion and the kept buffer.
#include "tests/io/ObjectFileFixture.h"

using namespace iotest;

namespace {

// Checks that raw texture bytes become packed texels, that input below one full 512 by 512 image
// of three-byte texels is refused, and that the file buffer is reused or released as expected. The
// fixture paints the texture with a marker value before a test, so a refused load can be seen to
// have written nothing at the places checked. RawFile makes the input and TexelOf computes the
// expected texel straight from those bytes.
constexpr size_t kRawBytes = 786432;
// Differs from 0x00302010, the first texel of a RawFile image, so a written first texel cannot
// pass for an untouched one.
constexpr uint32_t kUntouched = 0x00ABCDEF;

class RawTextureTest : public ObjectFileTest {
protected:
    void SetUp() override {
        ObjectFileTest::SetUp();
        ResetMaterial();
        // Has to come after ResetMaterial, so that the reset cannot replace the marker.
        for (uint32_t& texel : gMaterial.textureImage) texel = kUntouched;
    }
};

// Bytes whose texels all differ from their neighbours, starting 10 20 30.
std::vector<uint8_t> RawFile(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // The seed makes files differ from each other, and i / 251 shifts the pattern so that it does
    // not simply repeat after 256 bytes.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251 + seed);
    if (size >= 3) { bytes[0] = 0x10; bytes[1] = 0x20; bytes[2] = 0x30; }
    return bytes;
}

uint32_t TexelOf(const std::vector<uint8_t>& bytes, int x, int y) {
    // Rows of 512 texels, three bytes each, first byte lowest in the result: 10 20 30 becomes
    // 0x00302010.
    const size_t at = 3 * (size_t(y) * 512 + x);
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16;
}

TEST_F(RawTextureTest, AcceptsFilesOfAtLeastOneImage) {
    struct SizeCase {
        size_t size;
        bool accepted;
    } cases[] = {{kRawBytes, true}, {kRawBytes - 1, false}, {1000000, true}, {0, false}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        // Painted again for each case, since an accepted case before it leaves its own image
        // behind.
        for (uint32_t& texel : gMaterial.textureImage) texel = kUntouched;
        std::vector<uint8_t> bytes = RawFile(c.size, uint8_t(c.size));
        EXPECT_EQ(ApplyRawTexture(bytes), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(gMaterial.textureImage[0], 0x00302010u);
            EXPECT_EQ(gMaterial.textureImage[2 * 512 + 5], TexelOf(bytes, 5, 2));
            EXPECT_EQ(gMaterial.textureImage[511 * 512 + 511], TexelOf(bytes, 511, 511));
        } else {
            EXPECT_EQ(gMaterial.textureImage[0], kUntouched);
            EXPECT_EQ(gMaterial.textureImage[511 * 512 + 511], kUntouched);
        }
    }
}

TEST_F(RawTextureTest, LoadsFilesAndKeepsTheirBuffer) {
    TemporaryFolder folder;
    const std::vector<uint8_t> big = RawFile(1000000, 1), exact = RawFile(kRawBytes, 2);
    const std::string bigPath = folder.Write("big.raw", big), exactPath = folder.Write("exact.raw", exact);
    const std::string shortPath = folder.Write("short.raw", RawFile(kRawBytes - 1, 3));
    gObjectFile.retainedFile = {9, 8, 7};
    gObjectFile.retainedKind = FileKind::Object3ds;

    EXPECT_TRUE(LoadRawTexture(bigPath));
    EXPECT_EQ(gMaterial.textureImage[1], TexelOf(big, 1, 0));
    // The address is remembered to show below that the smaller file did not cause a new
    // allocation.
    const uint8_t* kept = gObjectFile.rawBuffer.data();
    // A second, smaller file reuses the kept buffer.
    EXPECT_TRUE(LoadRawTexture(exactPath));
    EXPECT_EQ(gMaterial.textureImage[1], TexelOf(exact, 1, 0));
    EXPECT_EQ(gObjectFile.rawBuffer.data(), kept);

    // Refused files: the texture as it was, the buffer released.
    for (const std::string& path : {shortPath, (folder.path / "missing.raw").string(), folder.path.string()}) {
        // The three refusals differ: a file one byte short, a name that does not exist, and a
        // folder instead of a file.
        SCOPED_TRACE(path);
        EXPECT_FALSE(LoadRawTexture(path));
        EXPECT_EQ(gMaterial.textureImage[1], TexelOf(exact, 1, 0));
        // Zero capacity shows that the memory was given back; an empty size alone would not.
        EXPECT_EQ(gObjectFile.rawBuffer.capacity(), 0u);
    }
    // The object file kept for rebuilding is separate from the raw buffer, and neither accepted
    // nor refused textures may disturb it.
    EXPECT_EQ(gObjectFile.retainedFile, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(gObjectFile.retainedKind, FileKind::Object3ds);
}

}  // namespace
