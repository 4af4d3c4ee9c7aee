// Mesh files for other programs: 3DS objects written as OBJ, PLY, STL and GLB and read back through
// the importer, the layouts other readers rely on, refused lists, and key O's three files.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/io/ObjectFileFixture.h"

using namespace iotest;

namespace {

const std::string kSamplePath = std::string(LUMENAR_SOURCE_DIR) + "/data/sample.3ds";

struct Lists {
    std::vector<Vec3f> vertices;
    std::vector<Triangle> triangles;
    MeshLists View() const {
        return MeshLists{vertices.data(), uint32_t(vertices.size()), triangles.data(), uint32_t(triangles.size())};
    }
};

// The object of a 3DS file as the first load reads it.
Lists Load3ds(const std::vector<uint8_t>& bytes) {
    Lists lists;
    if (!LoadObjectFromBytes(bytes)) {
        ADD_FAILURE() << "the 3DS file was refused";
        return lists;
    }
    lists.vertices.assign(gMesh.vertices, gMesh.vertices + gMesh.vertexCount);
    lists.triangles.assign(gMesh.triangles, gMesh.triangles + gMesh.triangleCount);
    ResetMesh();
    ResetObjectFiles();
    return lists;
}

// Coordinates at the edges of what float text must keep: the smallest subnormal, a subnormal, the
// largest float, a negative zero, values that need all nine digits, and plain ones. Every vertex
// is distinct and used, so the importer's joining of equal corners gives the same vertex count.
Lists AwkwardObject() {
    const float values[] = {FLT_TRUE_MIN, 1.0e-40f, FLT_MAX, -0.0f, 1.00000012f, 0.1f, -123456.789f,
                            16777215.0f,  3.0e-30f, -FLT_MIN, 2.5f, 1.0f / 3.0f, -7.0f, 1e10f};
    ObjectRecipe recipe;
    const int count = int(std::size(values));
    for (int k = 0; k < count; ++k)
        recipe.vertices.push_back(Vec3f{values[k], values[(k + 5) % count], values[(k + 9) % count]});
    for (int k = 0; k + 2 < count; ++k) recipe.faces.push_back({uint16_t(k), uint16_t(k + 2), uint16_t(k + 1)});
    return Load3ds(Make3ds({recipe}).bytes);
}

const char* KindName(ExportKind kind) {
    switch (kind) {
    case ExportKind::Obj: return "obj";
    case ExportKind::Ply: return "ply";
    case ExportKind::Stl: return "stl";
    case ExportKind::Glb: return "glb";
    }
    return "";
}

// Steps between two finite floats of the same sign (zeros of either sign are one place).
int64_t FloatSteps(float a, float b) {
    auto place = [](float f) {
        int32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits < 0 ? -int64_t(bits & 0x7FFFFFFF) : int64_t(bits);
    };
    return std::llabs(place(a) - place(b));
}

// The importer's object has the same triangles in order with every corner at most maxSteps floats
// from its position (a negative zero may come back as zero: the importer places each mesh by its
// node's matrix). It numbers vertices by first use, so numbers may differ.
void ExpectSameObject(const Lists& expected, const Lists& read, int64_t maxSteps) {
    ASSERT_EQ(read.vertices.size(), expected.vertices.size());
    ASSERT_EQ(read.triangles.size(), expected.triangles.size());
    int64_t worst = 0;
    for (size_t t = 0; t < expected.triangles.size(); ++t) {
        const Triangle& a = expected.triangles[t];
        const Triangle& b = read.triangles[t];
        const uint16_t want[3] = {a.i0, a.i1, a.i2}, got[3] = {b.i0, b.i1, b.i2};
        for (int c = 0; c < 3; ++c) {
            ASSERT_LT(got[c], read.vertices.size());
            const Vec3f& p = expected.vertices[want[c]];
            const Vec3f& q = read.vertices[got[c]];
            worst = std::max({worst, FloatSteps(p.x, q.x), FloatSteps(p.y, q.y), FloatSteps(p.z, q.z)});
        }
    }
    EXPECT_LE(worst, maxSteps) << "float steps between a written and a read coordinate";
}

// Every "v" line of the OBJ text, read by strtof, gives the written vertex bit for bit.
void ExpectObjTextExact(const std::vector<uint8_t>& file, const std::vector<Vec3f>& vertices) {
    const std::string text(file.begin(), file.end());
    size_t vertex = 0, differing = 0;
    for (size_t at = text.find("\nv "); at != std::string::npos; at = text.find("\nv ", at + 1), ++vertex) {
        ASSERT_LT(vertex, vertices.size());
        const char* p = text.c_str() + at + 3;
        const float want[3] = {vertices[vertex].x, vertices[vertex].y, vertices[vertex].z};
        for (float w : want) {
            char* end = nullptr;
            const float got = std::strtof(p, &end);
            differing += std::memcmp(&got, &w, 4) != 0;
            p = end;
        }
    }
    EXPECT_EQ(vertex, vertices.size());
    EXPECT_EQ(differing, 0u);
}

class ExportMeshTest : public ObjectFileTest {};

TEST_F(ExportMeshTest, ThreeDsObjectsComeBackThroughEveryKind) {
    std::vector<uint8_t> sample;
    ASSERT_TRUE(ReadWholeFile(kSamplePath, &sample));
    const struct { const char* name; Lists object; } objects[] = {{"sample", Load3ds(sample)},
                                                                   {"awkward", AwkwardObject()}};
    for (const auto& object : objects) {
        ASSERT_FALSE(object.object.triangles.empty()) << object.name;
        for (ExportKind kind : {ExportKind::Obj, ExportKind::Ply, ExportKind::Stl, ExportKind::Glb}) {
            SCOPED_TRACE(std::string(object.name) + "." + KindName(kind));
            std::vector<uint8_t> file;
            ASSERT_TRUE(BuildMeshFile(object.object.View(), kind, &file));
            Lists read;
            ASSERT_TRUE(ImportObject(file.data(), file.size(), KindName(kind), &read.vertices, &read.triangles));
            // Assimp's text reader scales a number with an exponent by an inexact power of ten, so
            // those (below 1e-15 or from 1e18 on) may come back a float step off; a correctly
            // rounding reader gets every coordinate of the text back exactly.
            ExpectSameObject(object.object, read, kind == ExportKind::Obj ? 1 : 0);
            if (kind == ExportKind::Obj) ExpectObjTextExact(file, object.object.vertices);
        }
    }
}

TEST_F(ExportMeshTest, LayoutsOtherReadersRelyOn) {
    // Vertex 3 is used by no triangle; the triangle lies in the z = 0 plane, turning about +z.
    Lists mesh;
    mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {-1.5f, 0.25f, 1e-7f}};
    mesh.triangles = {{0, 1, 2}};
    std::vector<uint8_t> bytes;

    ASSERT_TRUE(BuildMeshFile(mesh.View(), ExportKind::Obj, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "# lumenar\no object\nv 0 0 0\nv 2 0 0\nv 0 3 0\nv -1.5 0.25 0.0000001\nf 1 2 3\n");

    ASSERT_TRUE(BuildMeshFile(mesh.View(), ExportKind::Ply, &bytes));
    const std::string ply(bytes.begin(), bytes.end());
    const size_t headerEnd = ply.find("end_header\n");
    ASSERT_NE(headerEnd, std::string::npos);
    const size_t body = headerEnd + 11;
    EXPECT_NE(ply.find("format binary_little_endian 1.0\n"), std::string::npos);
    EXPECT_NE(ply.find("element vertex 4\n"), std::string::npos);
    EXPECT_NE(ply.find("element face 1\n"), std::string::npos);
    ASSERT_EQ(bytes.size(), body + 4 * 12 + 13);
    float x3;
    std::memcpy(&x3, &bytes[body + 36], 4);
    EXPECT_EQ(x3, -1.5f);
    EXPECT_EQ(bytes[body + 48], 3);   // the corner count, then 0 1 2 as 32-bit numbers
    EXPECT_EQ(bytes[body + 49 + 8], 2);

    ASSERT_TRUE(BuildMeshFile(mesh.View(), ExportKind::Stl, &bytes));
    ASSERT_EQ(bytes.size(), 84u + 50u);
    EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 5), "solid");   // that would mark a text file
    float normal[3], corner2[3];
    std::memcpy(normal, &bytes[84], 12);
    std::memcpy(corner2, &bytes[84 + 12 + 24], 12);
    EXPECT_EQ(normal[0], 0.0f);
    EXPECT_EQ(normal[1], 0.0f);
    EXPECT_EQ(normal[2], 1.0f);
    EXPECT_EQ(corner2[1], 3.0f);

    // GLB: the container's lengths add up, with and without triangles (points then).
    for (size_t triangles : {size_t(1), size_t(0)}) {
        mesh.triangles.resize(triangles);
        ASSERT_TRUE(BuildMeshFile(mesh.View(), ExportKind::Glb, &bytes));
        uint32_t header[5];
        std::memcpy(header, bytes.data(), sizeof header);
        EXPECT_EQ(header[0], 0x46546C67u);
        EXPECT_EQ(header[2], bytes.size());
        EXPECT_EQ(header[3] % 4, 0u);
        const std::string json(bytes.begin() + 20, bytes.begin() + 20 + header[3]);
        EXPECT_NE(json.find(triangles ? "\"mode\":4" : "\"mode\":0"), std::string::npos) << json;
        EXPECT_NE(json.find("\"min\":[-1.5,0,0],\"max\":[2,3,1e-07]"), std::string::npos) << json;
    }
}

TEST_F(ExportMeshTest, NonFiniteCoordinatesAreWrittenAsZero) {
    Lists mesh;
    mesh.vertices = {{NAN, 1, 2}, {3, INFINITY, 4}, {5, 6, -INFINITY}};
    mesh.triangles = {{0, 1, 2}};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildMeshFile(mesh.View(), ExportKind::Obj, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "# lumenar\no object\nv 0 1 2\nv 3 0 4\nv 5 6 0\nf 1 2 3\n");
    for (ExportKind kind : {ExportKind::Ply, ExportKind::Stl, ExportKind::Glb}) {
        SCOPED_TRACE(KindName(kind));
        ASSERT_TRUE(BuildMeshFile(mesh.View(), kind, &bytes));
        Lists read;
        ASSERT_TRUE(ImportObject(bytes.data(), bytes.size(), KindName(kind), &read.vertices, &read.triangles));
        ASSERT_EQ(read.vertices.size(), 3u);
        EXPECT_EQ(read.vertices[0].x, 0.0f);
        EXPECT_EQ(read.vertices[1].y, 0.0f);
        EXPECT_EQ(read.vertices[2].z, 0.0f);
    }
}

TEST_F(ExportMeshTest, ACornerOutsideTheListIsRefused) {
    Lists mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.triangles = {{0, 1, 2}, {0, 3, 1}};
    for (ExportKind kind : {ExportKind::Obj, ExportKind::Ply, ExportKind::Stl, ExportKind::Glb}) {
        std::vector<uint8_t> bytes = {1, 2, 3};
        EXPECT_FALSE(BuildMeshFile(mesh.View(), kind, &bytes)) << KindName(kind);
        EXPECT_TRUE(bytes.empty());
    }
    TemporaryFolder folder;
    EXPECT_FALSE(WriteMeshFile("out.obj", mesh.View(), ExportKind::Obj));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "out.obj"));
}

TEST_F(ExportMeshTest, KindsByExtension) {
    const struct { const char* path; bool known; ExportKind kind; } cases[] = {
        {"a.obj", true, ExportKind::Obj},   {"dir/B.PLY", true, ExportKind::Ply}, {"c.Stl", true, ExportKind::Stl},
        {"d.glb", true, ExportKind::Glb},   {"e.gltf", false, {}},                {"obj", false, {}},
        {"dir.obj/f", false, {}},           {"g.obj.txt", false, {}},             {"h.", false, {}},
    };
    for (const auto& c : cases) {
        ExportKind kind = ExportKind::Obj;
        EXPECT_EQ(ExportKindOf(c.path, &kind), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(kind, c.kind) << c.path;
        }
    }
}

// Key O: the three files from the positions of the last frame, each replacing its old file whole;
// one that cannot be replaced fails alone.
TEST_F(ExportMeshTest, SavedMeshFilesUseTheShownPositions) {
    TemporaryFolder folder;
    gMesh.vertexCount = 4;
    gMesh.triangleCount = 2;
    AllocateMeshArrays(MeshScope::All);
    ASSERT_NE(gMesh.viewVertices, nullptr);
    const Vec3f shown[4] = {{700, 300, -1}, {710.5f, 300, 0}, {700, 290.25f, 2}, {720, 320, 3}};
    std::copy(shown, shown + 4, gMesh.viewVertices);
    std::fill(gMesh.vertices, gMesh.vertices + 4, Vec3f{9, 9, 9});   // object space, not written
    gMesh.triangles[0] = {0, 1, 2};
    gMesh.triangles[1] = {2, 1, 3};
    folder.Write("object.ply", std::vector<uint8_t>(5000, 'x'));
    std::filesystem::create_directory(folder.path / "object.stl");   // cannot be replaced by a file

    const SavedMeshFiles saved = SaveMeshFiles();
    EXPECT_TRUE(saved.written[0]);
    EXPECT_TRUE(saved.written[1]);
    EXPECT_FALSE(saved.written[2]);
    const Lists expected{std::vector<Vec3f>(shown, shown + 4), {{0, 1, 2}, {2, 1, 3}}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(kSavedMeshFiles[k].name);
        std::vector<uint8_t> file, built;
        ASSERT_TRUE(ReadWholeFile(kSavedMeshFiles[k].name, &file));
        ASSERT_TRUE(BuildMeshFile(expected.View(), kSavedMeshFiles[k].kind, &built));
        EXPECT_EQ(file, built);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.path / "object.stl"));
    int entries = 0;
    for (auto entry = std::filesystem::directory_iterator(folder.path); entry != std::filesystem::directory_iterator();
         ++entry)
        ++entries;
    EXPECT_EQ(entries, 3);   // no temporary file left behind
}

}  // namespace
