// ASC reading: counts, coordinates, face lines, the first object only, refusals of broken texts.
#include <cstdlib>

#include "tests/io/ObjectFileFixture.h"

using namespace iotest;

namespace {

// Builds small ASC texts from parts and checks what the reader makes of them. Header, VertexLines
// and FaceText produce the pieces, and Parse sends the joined text through CountAscObject and then
// ReadAscObject, in that order because the counts size the destinations. The tests of whole loads
// use LoadObjectFromBytes instead, which fills the global gMesh and gObjectFile, so they can also
// check that a refused text leaves the loaded object alone. The cut test needs only the counting
// pass, which already has to refuse an incomplete text.
class ReadAscTest : public ObjectFileTest {};

// Compares representations because == treats 0.0f and -0.0f as equal, and the "Z: -0" case must
// come back with its sign.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The counts are strings, not numbers, so a test can write values that fit no integer type, such
// as 999999999999, or counts that disagree with the lines that follow.
std::string Header(const std::string& vertices, const std::string& faces) {
    return "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\nNamed Object: \"Object01\"\r\n"
           "Tri-mesh, Vertices:  " + vertices + "  Faces:  " + faces + "  \r\n";
}

// Vertex lines with x = k, y = 0.5, z = -k.
std::string VertexLines(int count) {
    // The heading is written even for count 0. For k = 2 the line reads "Vertex  2 :  X:  2.0 Y:
    // 0.5 Z: -2.0", so the position alone tells which vertex was read.
    std::string text = "Vertex list: \r\n";
    for (int k = 0; k < count; ++k) {
        text += "Vertex  " + std::to_string(k) + " :  X:  " + std::to_string(k) + ".0 Y:  0.5 Z: -" +
                std::to_string(k) + ".0\r\n";
    }
    return text;
}

// An empty list still gives the heading, which the reader demands even when the face count is 0.
// Each face is followed by a material line that itself contains digits, so a reader that runs past
// the end of a face line would meet numbers there.
std::string FaceText(const std::vector<std::string>& lines) {
    std::string text = "Face list: \r\n";
    for (const std::string& line : lines) text += line + "\r\nMaterial:\"r0g0b255a255\"\r\n";
    return text;
}

struct Parsed {
    bool ok;
    uint32_t vertexCount, triangleCount;
    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
};

// Counts, then reads into destinations of exactly the counted sizes.
Parsed Parse(const std::string& text) {
    // Zeroed first, so a text refused while counting comes back with empty vectors; callers must
    // assert ok before they index them.
    Parsed p{};
    const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
    p.ok = CountAscObject(data, uint32_t(text.size()), &p.vertexCount, &p.triangleCount);
    if (!p.ok) return p;
    p.vertices.resize(p.vertexCount);
    p.triangles.resize(p.triangleCount);
    // ok now stands for both passes: a text that was counted but then fails to read is reported as
    // refused too.
    p.ok = ReadAscObject(data, uint32_t(text.size()), p.vertices.data(), p.triangles.data());
    return p;
}

// A coordinate is the first number after its letter, whatever stands between them: X=7 and "Z is
// 9" both work. An exponent is not understood, so 1e-3 reads as 1, and 0.123456789 gives the float
// of 0.1234567, with the later decimals dropped.
TEST_F(ReadAscTest, ReadsCoordinateTexts) {
    struct CoordinateCase {
        const char* line;
        float x, y, z;
    } cases[] = {
        {"Vertex 0: X:-10 Y:0 Z:0", -10.0f, 0.0f, 0.0f},
        {"Vertex 0: X:  -10.5 Y:  2 Z:  3.25", -10.5f, 2.0f, 3.25f},
        {"Vertex 0: X: 1e-3 Y: 4 Z: 5", 1.0f, 4.0f, 5.0f},
        {"Vertex 0: X: 0.123456789 Y: 0 Z: 0", std::strtof("0.1234567", nullptr), 0.0f, 0.0f},
        {"Vertex 0: X: .5 Y: -.25 Z: -0", 0.5f, -0.25f, -0.0f},
        {"Vertex 0: X: 12345.678 Y:0.100000 Z:  -3.999999", 12345.678f, 0.1f, -3.999999f},
        {"Vertex 0:\tX=7;Y=\"8\" and then Z is 9", 7.0f, 8.0f, 9.0f},
    };
    for (const CoordinateCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A face count of 0 is valid as long as the face list heading is present, so these texts
        // can concentrate on the single vertex.
        const Parsed p = Parse(Header("1", "0") + "Vertex list: \r\n" + c.line + "\r\n" + FaceText({}));
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.vertexCount, 1u);
        EXPECT_TRUE(SameBits(p.vertices[0].x, c.x)) << p.vertices[0].x;
        EXPECT_TRUE(SameBits(p.vertices[0].y, c.y)) << p.vertices[0].y;
        EXPECT_TRUE(SameBits(p.vertices[0].z, c.z)) << p.vertices[0].z;
    }
}

// Corners are found by position and digits, not by the letters A, B and C. In "Face 4:5 6 7 8 9 1"
// the 5 is at offset 7, the next search starts at offset 10 and so skips the 6 and finds the 7,
// and the one after starts at 14 and finds the 9.
TEST_F(ReadAscTest, ReadsFaceLines) {
    struct FaceCase {
        const char* line;
        Triangle expected;
    } cases[] = {
        {"Face 3:    A:7 B:8 C:9 AB:1 BC:1 CA:1", {7, 8, 9}},
        {"Face 5 :    A: 2  B:  0 C: 1  AB:1 BC:1 CA:1  ", {2, 0, 1}},
        // The first corner is searched two bytes after the face number, the others three
        // bytes after the corner before them.
        {"Face 4:5 6 7 8 9 1", {5, 7, 9}},
        {"Face 0: A:1,2,3,4,5,6", {1, 3, 5}},
        // Digits after the ninth belong to the same number.
        {"Face 0: A:0000000001234 B:1 C:2", {0, 1, 2}},
        {"Face 12345678901: A:9 B:4 C:6", {9, 4, 6}},
        {"Face 0: A:65545 B:65536 C:2", {9, 0, 2}},   // indices keep their low 16 bits
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Ten vertices make indices 0 to 9 valid. That is also why 65545 can pass: less 65536 it
        // becomes 9, and the range check applies to the cut value.
        const Parsed p = Parse(Header("10", "1") + VertexLines(10) + FaceText({c.line}));
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.triangleCount, 1u);
        EXPECT_EQ(p.triangles[0].i0, c.expected.i0);
        EXPECT_EQ(p.triangles[0].i1, c.expected.i1);
        EXPECT_EQ(p.triangles[0].i2, c.expected.i2);
    }
}

TEST_F(ReadAscTest, LoadsTheFirstObjectOnly) {
    // The second object differs in both counts and in its corners, so reading on into it, or
    // taking its counts, would show in the checks below.
    const std::string text = Header("3", "1") + VertexLines(3) + FaceText({"Face 0 :    A: 2  B:  0 C: 1"}) +
                             Header("5", "2") + VertexLines(5) + FaceText({"Face 0: A:4 B:3 C:2", "Face 1: A:1 B:0 C:4"});
    ASSERT_TRUE(LoadObjectFromBytes(Bytes(text)));
    EXPECT_EQ(gMesh.vertexCount, 3);
    EXPECT_EQ(gMesh.triangleCount, 1);
    EXPECT_EQ(gMesh.triangles[0].i0, 2);
    EXPECT_EQ(gMesh.triangles[0].i1, 0);
    EXPECT_EQ(gMesh.triangles[0].i2, 1);
    EXPECT_EQ(gMesh.vertices[2].x, 2.0f);
    EXPECT_EQ(gMesh.vertices[2].y, 0.5f);
    EXPECT_EQ(gMesh.vertices[2].z, -2.0f);
    EXPECT_EQ(gObjectFile.retainedKind, FileKind::ObjectAsc);
    EXPECT_EQ(gObjectFile.retainedFile, Bytes(text));

    // "cur object" = "file" reads the retained text again.
    gMesh.nextModelVertexCount = 2;
    ASSERT_TRUE(RebuildFromRetainedFile());
    EXPECT_EQ(gMesh.vertexCount, 3);
    // It was set to 2 just before the rebuild, so the 0 proves that rebuilding clears it and not
    // that it was 0 all along.
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
}

TEST_F(ReadAscTest, CountsKeepTheLow16Bits) {
    // 65539 - 65536 = 3 and 65537 - 65536 = 1, so three vertex lines and one face line satisfy the
    // cut counts.
    const Parsed p = Parse(Header("65539", "65537") + VertexLines(3) + FaceText({"Face 0: A:0 B:1 C:2"}));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.vertexCount, 3u);
    EXPECT_EQ(p.triangleCount, 1u);
}

TEST_F(ReadAscTest, RefusesCountsThatA3dsSaveCouldNotHold) {
    // 65535 (after the low 16 bits are taken) is refused before any vertex is read; 65534 is the
    // largest count that the 3DS writer's file can bring back.
    EXPECT_FALSE(Parse(Header("65535", "1") + VertexLines(3) + FaceText({"Face 0: A:0 B:1 C:2"})).ok);
    EXPECT_FALSE(Parse(Header("3", "65535") + VertexLines(3) + FaceText({"Face 0: A:0 B:1 C:2"})).ok);
    // 131071 is 0x1FFFF, whose low 16 bits are 65535, so it falls under the same limit as 65535
    // written out.
    EXPECT_FALSE(Parse(Header("131071", "1") + VertexLines(3) + FaceText({"Face 0: A:0 B:1 C:2"})).ok);
}

TEST_F(ReadAscTest, RefusesBrokenTextsAndKeepsTheObject) {
    const std::string good = Header("3", "1") + VertexLines(3) + FaceText({"Face 0: A:0 B:1 C:2"});
    // Each text breaks one thing. A count of 65536 becomes 0 after the cut to 16 bits, and corner
    // 65539 becomes 3, one past the last of three vertices. The missing corner case is written
    // without FaceText so that no material line with digits follows it.
    struct BrokenCase {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no vertex key word", "Tri-mesh, Vert: 3 Faces: 1"},
        {"key words in other case", "tri-mesh, vertices: 3 faces: 1 vertex list: vertex 0: x: 1 y: 2 z: 3"},
        {"no count after the key word", "Tri-mesh, Vertices:  Faces:  "},
        {"no face key word after the count", Header("3", "1").substr(0, Header("3", "1").find("Faces")) + VertexLines(3)},
        {"vertex count 0", Header("0", "0") + VertexLines(1) + FaceText({})},
        {"vertex count 65536", Header("65536", "0") + VertexLines(1) + FaceText({})},
        {"huge counts", Header("999999999999", "99999") + VertexLines(3) + FaceText({"Face 0: A:0 B:1 C:2"})},
        {"fewer vertex lines than counted", Header("4", "1") + VertexLines(3) + FaceText({"Face 0: A:0 B:1 C:2"})},
        {"no Z in the last vertex", Header("1", "0") + "Vertex list:\r\nVertex 0: X: 1 Y: 2\r\n" + FaceText({})},
        {"no face list heading", Header("3", "0") + VertexLines(3)},
        {"fewer face lines than counted", Header("3", "2") + VertexLines(3) + FaceText({"Face 0: A:0 B:1 C:2"})},
        {"corner names no vertex", Header("3", "1") + VertexLines(3) + FaceText({"Face 0: A:0 B:3 C:2"})},
        {"corner beyond 16 bits names no vertex", Header("3", "1") + VertexLines(3) + FaceText({"Face 0: A:0 B:65539 C:2"})},
        {"a missing corner", Header("3", "1") + VertexLines(3) + "Face list:\r\nFace 0: A:0 B:1"},
    };
    // A valid object has to be loaded before the snapshot; otherwise "unchanged" would only mean
    // that nothing was there before or after.
    ASSERT_TRUE(LoadObjectFromBytes(Bytes(good)));
    const ObjectSnapshot before = ObjectSnapshot::Take();
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Parse(c.text).ok);
        EXPECT_FALSE(LoadObjectFromBytes(Bytes(c.text)));
        // Checked after each refusal, so a change is reported under the name of the text that
        // caused it.
        before.ExpectUnchanged();
    }
    // The corner case with its index in range loads.
    EXPECT_TRUE(Parse(Header("3", "1") + VertexLines(3) + FaceText({"Face 0: A:0 B:1 C:2"})).ok);
}

TEST_F(ReadAscTest, RefusesEveryCutBeforeTheLastCorner) {
    const std::string text = Header("3", "2") + VertexLines(3) +
                             FaceText({"Face 0 :    A: 0  B:  1 C: 2", "Face 1 :    A: 2  B:  1 C: 0"});
    // Offset of the digit in the last "C: 0". A cut of that length ends just before the digit and
    // must be refused; one byte more completes the corner, and the material line after it is not
    // needed.
    const size_t lastCorner = text.rfind("C: 0") + 3;
    for (size_t length = 0; length <= text.size(); ++length) {
        SCOPED_TRACE(length);
        // A buffer of exactly the cut's size, so a read past it shows under the sanitizer.
        const std::vector<uint8_t> cut(text.begin(), text.begin() + long(length));
        uint32_t vertexCount = 0, triangleCount = 0;
        EXPECT_EQ(CountAscObject(cut.data(), uint32_t(cut.size()), &vertexCount, &triangleCount), length > lastCorner);
    }
}

}  // namespace
