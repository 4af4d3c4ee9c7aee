// Object writers: number texts, the ASC and 3DS layouts, round trips through the readers, saving.
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "tests/io/ObjectFileFixture.h"

using namespace iotest;

namespace {

// Checks the object writers on meshes put straight into gMesh. SetViewMesh stores the counts, view
// positions and triangles that BuildAscText and Build3dsImage take as their input, and the tests
// compare the result with exact text, with byte offsets, or with what LoadObjectFromBytes reads
// back. SaveObjectFiles writes both forms to disk, so its tests run inside a TemporaryFolder and
// compare the files with freshly built ones. Loading replaces the contents of gMesh, so a test
// that goes on to write must set the view mesh again.
class WriteObjectTest : public ObjectFileTest {
protected:
    // A mesh as the last frame left it: view positions and triangles.
    static void SetViewMesh(const std::vector<Vec3f>& vertices, const std::vector<Triangle>& triangles) {
        // The counts go in before AllocateMeshArrays, which is given no sizes and so depends on
        // what gMesh holds. The copies below need room for exactly these many elements.
        gMesh.vertexCount = uint16_t(vertices.size());
        gMesh.triangleCount = uint16_t(triangles.size());
        AllocateMeshArrays(MeshScope::All);
        // A fatal assertion leaves only this helper, not the calling test; it keeps the copies
        // from writing through null.
        ASSERT_NE(gMesh.viewVertices, nullptr);
        std::copy(vertices.begin(), vertices.end(), gMesh.viewVertices);
        std::copy(triangles.begin(), triangles.end(), gMesh.triangles);
    }
};

std::string FloatText(float value) {
    // WriteFloatText starts at buffer + 4 but puts a minus sign into the byte before it: 2.0 gives
    // "X:  2.0" and -0.25 gives "X: -0.25". Callers must therefore own a blank in front of the
    // start. The longest case, 39 digits and ".0" after the prefix, takes 45 of the 64 bytes.
    char buffer[64] = "X:  ";
    char* end = WriteFloatText(value, buffer + 4);
    return std::string(buffer, end);
}

// A fraction that ends within six decimals is written only as far as it goes, with at least one
// digit: 1.5, -1000.125. Others are cut after six without rounding, so 123456.789f, which is
// really 123456.7890625, ends in .789062, and 0.1f keeps its zeros because its digits go on.
// Infinity is written as 0.0.
TEST_F(WriteObjectTest, WritesNumberTexts) {
    struct FloatCase {
        float value;
        const char* text;
    } floats[] = {
        {2.0f, "X:  2.0"},
        {0.1f, "X:  0.100000"},
        {1.5f, "X:  1.5"},
        {-0.25f, "X: -0.25"},
        {-0.0f, "X: -0.0"},
        {0.0f, "X:  0.0"},
        {1.0f / 3.0f, "X:  0.333333"},
        {0.99999994f, "X:  0.999999"},   // the largest float below 1: digits are truncated
        {1e-7f, "X:  0.000000"},
        {1e-45f, "X:  0.000000"},
        {-1000.125f, "X: -1000.125"},
        {123456.789f, "X:  123456.789062"},
        {3e9f, "X:  3000000000.0"},
        {FLT_MAX, "X:  340282346638528859811704183484516925440.0"},
        {-FLT_MAX, "X: -340282346638528859811704183484516925440.0"},
        {INFINITY, "X:  0.0"},
    };
    for (const FloatCase& c : floats) EXPECT_EQ(FloatText(c.value), c.text);

    struct IntegerCase {
        uint32_t value;
        const char* text;
    } integers[] = {{0, "0"}, {7, "7"}, {10, "10"}, {65535, "65535"}, {4294967295u, "4294967295"}};
    for (const IntegerCase& c : integers) {
        char buffer[16];
        // The string is built from the returned end pointer, so the test does not depend on a
        // terminating zero.
        EXPECT_EQ(std::string(buffer, WriteIntegerText(c.value, buffer)), c.text);
    }
}

TEST_F(WriteObjectTest, BuildsTheAscLayout) {
    // The values cover a sign in each column, a fraction cut to six decimals and a minus zero,
    // whose sign must survive in the text.
    SetViewMesh({{-0.25f, 3.0f, 0.0f}, {1.5f, -2.0f, 0.1f}, {10.0f, 0.5f, -0.0f}}, {{2, 0, 1}});
    EXPECT_EQ(BuildAscText(),
              "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
              "Named Object: \"Object01\"\r\n"
              "Tri-mesh, Vertices:  3  Faces:  1  \r\n"
              "Vertex list: \r\n"
              "Vertex  0 :  X: -0.25 Y:  3.0 Z:  0.0\r\n"
              "Vertex  1 :  X:  1.5 Y: -2.0 Z:  0.100000\r\n"
              "Vertex  2 :  X:  10.0 Y:  0.5 Z: -0.0\r\n"
              "Face list: \r\n"
              "Face 0 :    A: 2  B:  0 C: 1  AB:1 BC:1 CA:1  \r\n"
              "Material:\"r0g0b255a255\"\r\n");

    // Only the sixth triangle has other corners, so the search below must find the right index, 5,
    // together with the right corners.
    SetViewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {2, 0, 1}});
    const std::string text = BuildAscText();
    EXPECT_NE(text.find("\r\nFace 5 :    A: 2  B:  0 C: 1  AB:1 BC:1 CA:1  \r\nMaterial:\"r0g0b255a255\"\r\n"),
              std::string::npos);
}

TEST_F(WriteObjectTest, Builds3dsLayout) {
    SetViewMesh({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1.5f, 0, 0}}, {{0, 1, 2}, {1, 2, 3}, {2, 3, 0}, {3, 0, 1}});
    const std::vector<uint8_t> image = Build3dsImage();
    // 6 + 6 + 7 + 6 bytes of nested headers, the 7 including the name byte, then 6 + 2 + 4 * 12 =
    // 56 for the vertices and 6 + 2 + 4 * 8 = 40 for the faces: 25 + 56 + 40 = 121.
    ASSERT_EQ(image.size(), 121u);
    // Values are put together from bytes, low byte first, because the fields lie at odd offsets
    // and the check should not depend on the machine's byte order.
    auto u16 = [&](size_t at) { return uint32_t(image[at] | image[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    struct HeaderCase {
        size_t at;
        uint32_t id, length;
    } headers[] = {{0, 0x4D4D, 121}, {6, 0x3D3D, 115}, {12, 0x4000, 109}, {19, 0x4100, 102},
                   {25, 0x4110, 56},  {81, 0x4120, 40}};
    // A length counts its own six header bytes and everything nested inside, so each of the first
    // four chunks runs to the end of the image: 121 - 19 = 102 for the one at 19.
    for (const HeaderCase& h : headers) {
        EXPECT_EQ(u16(h.at), h.id) << h.at;
        EXPECT_EQ(u32(h.at + 2), h.length) << h.at;
    }
    // The object name is empty, so only its terminating zero stands between the header at 12 and
    // the next chunk at 19.
    EXPECT_EQ(image[18], 0);
    EXPECT_EQ(u16(31), 4u);
    EXPECT_EQ(u16(87), 4u);
    float x;
    // Positions start at 33, after the count at 31, and take 12 bytes each; the fourth begins 36
    // bytes in.
    std::memcpy(&x, &image[33 + 36], 4);
    EXPECT_EQ(x, -1.5f);
    // The last face: 3, 0, 1 and flags 0.
    EXPECT_EQ(u16(113), 3u);
    EXPECT_EQ(u16(115), 0u);
    EXPECT_EQ(u16(117), 1u);
    EXPECT_EQ(u16(119), 0u);
}

// Positions of many kinds: fractions, negatives, minus zero, large screen values.
std::vector<Vec3f> AwkwardPositions() {
    std::vector<Vec3f> v;
    for (int k = 0; k < 40; ++k) {
        // a runs from -500 to about 955, b is mostly a fraction with no finite binary form, and c
        // is a multiple of 1/64, which a float holds exactly.
        const float a = float(k) * 37.3128f - 500.0f, b = 1.0f / float(k + 1), c = -float(k * k) * 0.015625f;
        v.push_back(Vec3f{a, k % 3 ? b : -b, k == 0 ? -0.0f : c});
    }
    return v;
}

std::vector<Triangle> FanTriangles(int count) {
    std::vector<Triangle> t;
    // The 39 ties this to the 40 positions above: count may be at most 39, or the indices leave
    // the valid range. At k = 19 both corners are 20, and such a triangle must survive the round
    // trip as well.
    for (int k = 0; k < count; ++k) t.push_back({0, uint16_t(k + 1), uint16_t(39 - k)});
    return t;
}

TEST_F(WriteObjectTest, SavedFilesReadBack) {
    const std::vector<Vec3f> positions = AwkwardPositions();
    const std::vector<Triangle> triangles = FanTriangles(30);
    for (bool asc : {false, true}) {
        SCOPED_TRACE(asc ? "asc" : "3ds");
        // Set again in each round, because the load in the round before replaced the mesh.
        SetViewMesh(positions, triangles);
        const std::vector<uint8_t> file = asc ? Bytes(BuildAscText()) : Build3dsImage();
        ASSERT_TRUE(LoadObjectFromBytes(file));
        EXPECT_EQ(gObjectFile.retainedKind, asc ? FileKind::ObjectAsc : FileKind::Object3ds);
        ASSERT_EQ(gMesh.vertexCount, positions.size());
        ASSERT_EQ(gMesh.triangleCount, triangles.size());
        for (size_t k = 0; k < triangles.size(); ++k) {
            EXPECT_EQ(gMesh.triangles[k].i0, triangles[k].i0);
            EXPECT_EQ(gMesh.triangles[k].i1, triangles[k].i1);
            EXPECT_EQ(gMesh.triangles[k].i2, triangles[k].i2);
        }
        for (size_t k = 0; k < positions.size(); ++k) {
            const float written[3] = {positions[k].x, positions[k].y, positions[k].z};
            const float read[3] = {gMesh.vertices[k].x, gMesh.vertices[k].y, gMesh.vertices[k].z};
            for (int axis = 0; axis < 3; ++axis) {
                // 3DS keeps the bits; ASC gives the value of the written text.
                float expected = written[axis];
                if (asc) {
                    // The leading blank is the byte that WriteFloatText may overwrite with a minus
                    // sign; strtof skips it if it stays blank.
                    char text[64] = " ";
                    *WriteFloatText(written[axis], text + 1) = 0;
                    expected = std::strtof(text, nullptr);
                }
                // Compared by bytes so that a minus zero read back as plain zero counts as a
                // failure.
                EXPECT_EQ(std::memcmp(&read[axis], &expected, 4), 0) << "vertex " << k << " axis " << axis;
            }
        }
    }
}

bool FileBytes(const std::string& name, std::vector<uint8_t>* bytes) { return ReadWholeFile(name, bytes); }

TEST_F(WriteObjectTest, SaveReplacesBothFilesAndLeavesTheRetainedFile) {
    TemporaryFolder folder;
    // If the save wrote over the old file without shortening it, the remaining x bytes would make
    // the comparison below fail.
    folder.Write("object.asc", std::vector<uint8_t>(100000, 'x'));   // longer than the new text
    // Three bytes that no writer produces, so it would show if saving put its own output in place
    // of the retained file.
    gObjectFile.retainedFile = {1, 2, 3};
    gObjectFile.retainedKind = FileKind::ObjectAsc;
    SetViewMesh(AwkwardPositions(), FanTriangles(5));

    const SaveResult result = SaveObjectFiles();
    EXPECT_TRUE(result.ascWritten);
    EXPECT_TRUE(result.threeDsWritten);
    std::vector<uint8_t> asc, image;
    ASSERT_TRUE(FileBytes("object.asc", &asc));
    ASSERT_TRUE(FileBytes("object.3ds", &image));
    EXPECT_EQ(asc, Bytes(BuildAscText()));
    EXPECT_EQ(image, Build3dsImage());
    EXPECT_EQ(gObjectFile.retainedFile, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(gObjectFile.retainedKind, FileKind::ObjectAsc);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2);   // no temporary file left behind
}

TEST_F(WriteObjectTest, FailedWriteIsReturnedSilentlyAndLeavesNoFile) {
    TemporaryFolder folder;
    // A directory under the target name makes just the ASC save fail, while object.3ds in the same
    // folder can still be written.
    std::filesystem::create_directory(folder.path / "object.asc");   // cannot be replaced by a file
    SetViewMesh(AwkwardPositions(), FanTriangles(5));

    testing::internal::CaptureStderr();
    const SaveResult result = SaveObjectFiles();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");   // the window reports it, not the writer
    EXPECT_FALSE(result.ascWritten);
    EXPECT_TRUE(result.threeDsWritten);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path / "object.asc"));
    // The text goes through a ".part" file first, and a failed replacement must remove it again.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "object.asc.part"));
    std::vector<uint8_t> image;
    ASSERT_TRUE(FileBytes("object.3ds", &image));   // the second file is still written
    EXPECT_EQ(image, Build3dsImage());
}

}  // namespace
