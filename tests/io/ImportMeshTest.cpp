// Mesh files of other programs: every kind read back from the sample mesh, polygons, several meshes,
// placement, keys N and M, the rebuild, the count limits and refused files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/Input.h"
#include "mesh/Prepare.h"
#include "tests/io/MeshFiles.h"
#include "tests/io/ObjectFileFixture.h"

using namespace iotest;
using meshfiles::MeshData;

namespace {

const std::string kSamplePath = std::string(LUMENAR_SOURCE_DIR) + "/data/sample.3ds";

MeshData CurrentMesh() {
    MeshData mesh;
    mesh.vertices.assign(gMesh.vertices, gMesh.vertices + gMesh.vertexCount);
    mesh.triangles.assign(gMesh.triangles, gMesh.triangles + gMesh.triangleCount);
    return mesh;
}

float LargestCoordinate(const MeshData& mesh) {
    float largest = 0;
    for (const Vec3f& v : mesh.vertices) largest = std::max({largest, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    return largest;
}

// The sample object as its 3DS file holds it (before any preparation).
MeshData SampleMesh() {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(kSamplePath, &bytes) || !LoadObjectFromBytes(bytes)) {
        ADD_FAILURE() << "cannot load " << kSamplePath;
        return MeshData();
    }
    MeshData mesh = CurrentMesh();
    ResetMesh();
    ResetObjectFiles();
    return mesh;
}

float Distance(const Vec3f& a, const Vec3f& b) {
    return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

// The current mesh has the expected triangles in order, each corner at the expected position
// (within tolerance); vertex numbers may differ.
void ExpectSameCorners(const MeshData& expected, float tolerance) {
    ASSERT_EQ(gMesh.triangleCount, expected.triangles.size());
    float worst = 0;
    for (size_t i = 0; i < expected.triangles.size(); ++i) {
        const Triangle& got = gMesh.triangles[i];
        const Triangle& want = expected.triangles[i];
        ASSERT_LT(std::max({got.i0, got.i1, got.i2}), gMesh.vertexCount) << "triangle " << i;
        worst = std::max({worst, Distance(gMesh.vertices[got.i0], expected.vertices[want.i0]),
                          Distance(gMesh.vertices[got.i1], expected.vertices[want.i1]),
                          Distance(gMesh.vertices[got.i2], expected.vertices[want.i2])});
    }
    EXPECT_LE(worst, tolerance);
}

// A 3 x 3 grid of points with two triangles per cell: shared corners, distinct positions.
MeshData Grid(float offset = 0) {
    MeshData mesh;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) mesh.vertices.push_back(Vec3f{float(x) + offset, float(y) * 0.5f, float(x * y)});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const uint16_t a = uint16_t(y * 3 + x);
            mesh.triangles.push_back({a, uint16_t(a + 1), uint16_t(a + 4)});
            mesh.triangles.push_back({a, uint16_t(a + 4), uint16_t(a + 3)});
        }
    return mesh;
}

class ImportTest : public ObjectFileTest {
protected:
    TemporaryFolder folder;

    // What keys N and M do with the chosen file (read, load, prepare).
    bool LoadByKey(LoadMode mode, const std::string& path) { return LoadObjectFile(path, mode); }
};

// ---- every kind, first object

TEST_F(ImportTest, EveryKindGivesTheSampleBack) {
    const MeshData sample = SampleMesh();
    ASSERT_EQ(sample.vertices.size(), 2520u);
    const float textTolerance = LargestCoordinate(sample) * 1e-6f;
    for (const meshfiles::MeshFile& file : meshfiles::EveryKind(sample)) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(ImportedKindOf(file.name), file.kind);
        ASSERT_TRUE(LoadObjectFromBytes(file.bytes, file.kind));
        EXPECT_EQ(gMesh.vertexCount, 2520);
        ExpectSameCorners(sample, file.binary ? 0.0f : textTolerance);
        EXPECT_EQ(gObjectFile.retainedKind, FileKind::ObjectImported);
        EXPECT_EQ(gObjectFile.retainedImportKind, file.kind);
        EXPECT_EQ(gObjectFile.retainedFile, file.bytes);
    }
}

TEST_F(ImportTest, RoundTripThroughObjText) {
    // 3DS -> OBJ with seven significant digits -> load: same counts, positions within text precision.
    const MeshData sample = SampleMesh();
    ASSERT_TRUE(LoadObjectFromBytes(meshfiles::Bytes(meshfiles::ObjText(sample, 7)), "obj"));
    EXPECT_EQ(gMesh.vertexCount, sample.vertices.size());
    ExpectSameCorners(sample, LargestCoordinate(sample) * 1e-6f);
    PrepareMesh();
    EXPECT_EQ(gMesh.edgeCount, 7560);
}

TEST_F(ImportTest, KindComesFromTheNameInAnyCase) {
    struct { const char* path; const char* kind; } cases[] = {
        {"a.obj", "obj"}, {"A.OBJ", "obj"}, {"dir.x/b.Ply", "ply"}, {"c.STL", "stl"}, {"d.off", "off"},
        {"e.gltf", "gltf"}, {"f.GLB", "glb"}, {"g.dae", "dae"}, {"h.3ds", ""}, {"i.asc", ""}, {"obj", ""},
        {"dir.obj/file", ""}, {"j.fbx", ""}, {"k.", ""}};
    for (const auto& c : cases) EXPECT_EQ(ImportedKindOf(c.path), c.kind) << c.path;
}

// ---- what the importer makes of a file

TEST_F(ImportTest, PolygonsAreTriangulatedAndMeshesJoinedInFileOrder) {
    // A quad and a pentagon in one OBJ object, then a second object with one triangle; corners
    // shared by position are one vertex within each object, not across objects.
    const std::string obj = "o first\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0.5 0\nf 1 2 3 4\nf 2 5 3 4 1\n"
                            "o second\nv 0 0 0\nv 0 0 1\nv 0 1 1\nf 6 7 8\n";
    ASSERT_TRUE(LoadObjectFromBytes(meshfiles::Bytes(obj), "obj"));
    EXPECT_EQ(gMesh.triangleCount, 2 + 3 + 1);
    EXPECT_EQ(gMesh.vertexCount, 5 + 3);
    const Triangle last = gMesh.triangles[5];
    for (uint16_t k : {last.i0, last.i1, last.i2}) EXPECT_GE(k, 5) << "the second object's own vertices";
    EXPECT_TRUE(Distance(gMesh.vertices[last.i1], Vec3f{0, 0, 1}) == 0);

    // A material library is not read, present or not; the geometry loads.
    folder.Write("other.mtl", meshfiles::Bytes("newmtl red\nKd 1 0 0\n"));
    ASSERT_TRUE(LoadObjectFromBytes(meshfiles::Bytes("mtllib other.mtl\nusemtl red\n" + meshfiles::ObjText(Grid())), "obj"));
    EXPECT_EQ(gMesh.vertexCount, 9);

    // OFF polygons, with blank lines and a comment.
    ASSERT_TRUE(LoadObjectFromBytes(meshfiles::Bytes("OFF\n# square\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n\n4 0 1 2 3\n"),
                                    "off"));
    EXPECT_EQ(gMesh.vertexCount, 4);
    EXPECT_EQ(gMesh.triangleCount, 2);
}

TEST_F(ImportTest, GltfNodesPlaceTheirMesh) {
    const MeshData grid = Grid();
    ASSERT_TRUE(LoadObjectFromBytes(meshfiles::Glb(grid, "{\"mesh\":0,\"translation\":[10,0,0],\"scale\":[2,2,2]}"),
                                    "glb"));
    MeshData placed = grid;
    for (Vec3f& v : placed.vertices) v = Vec3f{v.x * 2 + 10, v.y * 2, v.z * 2};
    EXPECT_EQ(gMesh.vertexCount, 9);
    ExpectSameCorners(placed, 1e-5f);
}

TEST_F(ImportTest, MagicBytesBeforeTheName) {
    // A 3DS file named .obj is read as 3DS; a binary STL whose header starts with the 3DS magic is
    // still an STL file.
    const MeshData grid = Grid();
    const Chunks3ds threeDs = Make3ds({MeshObject(0, 5, {{0, 1, 2}, {1, 2, 3}})});
    ASSERT_TRUE(LoadObjectFromBytes(threeDs.bytes, "obj"));
    EXPECT_EQ(gObjectFile.retainedKind, FileKind::Object3ds);
    EXPECT_EQ(gMesh.vertexCount, 5);
    ASSERT_TRUE(LoadByKey(LoadMode::Replace, folder.Write("really3ds.stl", threeDs.bytes)));
    EXPECT_EQ(gObjectFile.retainedKind, FileKind::Object3ds);

    const std::vector<uint8_t> stl = meshfiles::StlBinary(grid, "MM stl header");
    ASSERT_TRUE(LoadObjectFromBytes(stl, "stl"));
    EXPECT_EQ(gObjectFile.retainedKind, FileKind::ObjectImported);
    EXPECT_EQ(gMesh.vertexCount, 9);
    ExpectSameCorners(grid, 0.0f);
    // Without an imported kind the same bytes are a broken 3DS file.
    const ObjectSnapshot before = ObjectSnapshot::Take();
    EXPECT_FALSE(LoadObjectFromBytes(stl));
    before.ExpectUnchanged();
}

// ---- keys N and M, "cur object" = "file"

TEST_F(ImportTest, MergeAppendsAnImportedFileLikeA3dsFile) {
    const MeshData grid = Grid();
    const Chunks3ds current = Make3ds({MeshObject(0, 30, {{0, 1, 2}, {3, 4, 5}})});
    // The same merge with the grid as a 3DS file and as each imported kind gives the same mesh.
    ASSERT_TRUE(LoadObjectFromBytes(current.bytes));
    ObjectRecipe gridObject;
    gridObject.vertices = grid.vertices;
    gridObject.faces = grid.triangles;
    ASSERT_TRUE(LoadByKey(LoadMode::Merge, folder.Write("grid.3ds", Make3ds({gridObject}).bytes)));
    const MeshData expected = CurrentMesh();
    ASSERT_EQ(expected.vertices.size(), 39u);

    for (const meshfiles::MeshFile& file : meshfiles::EveryKind(grid)) {
        SCOPED_TRACE(file.name);
        ASSERT_TRUE(LoadObjectFromBytes(current.bytes));
        ASSERT_TRUE(LoadByKey(LoadMode::Merge, folder.Write(file.name, file.bytes)));
        EXPECT_EQ(gMesh.nextModelVertexCount, 9);
        EXPECT_EQ(gMesh.triangleCount, 2 + 8 - 4);   // the file's last four faces are not counted
        EXPECT_EQ(gMesh.vertexCount, 39);
        ExpectSameCorners(expected, file.binary ? 0.0f : 1e-6f);
        EXPECT_EQ(gObjectFile.retainedKind, FileKind::ObjectImported);
        EXPECT_EQ(gObjectFile.retainedImportKind, file.kind);
    }

    // "cur object" = "file" rebuilds the retained imported file alone.
    ASSERT_TRUE(RebuildFromRetainedFile());
    EXPECT_EQ(gMesh.vertexCount, 9);
    ExpectSameCorners(grid, 1e-6f);
}

TEST_F(ImportTest, ReplaceWithAnImportedFile) {
    // Key N with the grid as a PLY file gives what it gives with the grid as a 3DS file.
    const MeshData grid = Grid(3.0f);
    ObjectRecipe gridObject;
    gridObject.vertices = grid.vertices;
    gridObject.faces = grid.triangles;
    ASSERT_TRUE(LoadByKey(LoadMode::Replace, folder.Write("grid.3ds", Make3ds({gridObject}).bytes)));
    const MeshData expected = CurrentMesh();

    ASSERT_TRUE(LoadObjectFromBytes(Make3ds({MeshObject(0, 30, {{0, 1, 2}})}).bytes));
    gMesh.nextModelVertexCount = 12;
    ASSERT_TRUE(LoadByKey(LoadMode::Replace, folder.Write("GRID.PLY", meshfiles::PlyBinary(grid))));
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    EXPECT_EQ(gMesh.vertexCount, 9);
    ExpectSameCorners(expected, 0.0f);
    EXPECT_NE(gMesh.vertexNormals, nullptr);
}

// ---- limits and refusals

// n triangles over distinct corners (3n vertices), or n copies of one triangle.
std::string ObjTriangles(int n, bool distinctCorners) {
    std::string out;
    const int vertices = distinctCorners ? 3 * n : 3;
    for (int k = 0; k < vertices; ++k) out += "v " + std::to_string(k) + " " + std::to_string(k % 7) + " 0\n";
    for (int i = 0; i < n; ++i) {
        const int a = distinctCorners ? 3 * i + 1 : 1;
        out += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 2) + "\n";
    }
    return out;
}

TEST_F(ImportTest, CountLimits) {
    // 21,844 triangles of distinct corners: 65,532 vertices; 21,845: 65,535, one too many.
    ASSERT_TRUE(LoadObjectFromBytes(meshfiles::Bytes(ObjTriangles(21844, true)), "obj"));
    EXPECT_EQ(gMesh.vertexCount, 65532);
    const ObjectSnapshot loaded = ObjectSnapshot::Take();
    EXPECT_FALSE(LoadObjectFromBytes(meshfiles::Bytes(ObjTriangles(21845, true)), "obj"));
    loaded.ExpectUnchanged();
    ASSERT_TRUE(LoadObjectFromBytes(meshfiles::Bytes(ObjTriangles(65534, false)), "obj"));
    EXPECT_EQ(gMesh.triangleCount, 65534);
    EXPECT_EQ(gMesh.vertexCount, 3);
    const ObjectSnapshot many = ObjectSnapshot::Take();
    EXPECT_FALSE(LoadObjectFromBytes(meshfiles::Bytes(ObjTriangles(65535, false)), "obj"));
    many.ExpectUnchanged();
    // A merge counts the current object too.
    EXPECT_FALSE(LoadByKey(LoadMode::Merge, folder.Write("one.obj", meshfiles::Bytes(ObjTriangles(1, false)))));
    many.ExpectUnchanged();
}

TEST_F(ImportTest, BrokenFilesOfEveryKindAreRefused) {
    const MeshData grid = Grid();
    std::vector<uint8_t> glb = meshfiles::Glb(grid);
    std::vector<uint8_t> glbCut(glb.begin(), glb.end() - 20);
    std::vector<uint8_t> glbBadLength = glb;
    glbBadLength[15] = 0x7F;   // the JSON chunk's length beyond the file
    std::vector<uint8_t> glbBadTotal = glb;
    glbBadTotal[9] += 1;       // the whole file's length beyond the file
    std::vector<uint8_t> stl = meshfiles::StlBinary(grid);
    std::vector<uint8_t> stlCut(stl.begin(), stl.end() - 10);
    std::vector<uint8_t> stlTooMany = stl;
    stlTooMany[80] = 200;     // count beyond the file
    std::vector<uint8_t> ply = meshfiles::PlyBinary(grid);
    std::vector<uint8_t> plyCut(ply.begin(), ply.end() - 7);
    std::string plyBadIndex = meshfiles::PlyAsciiText(grid);
    plyBadIndex.replace(plyBadIndex.rfind("3 "), std::string::npos, "3 0 1 99\n");
    std::string gltfBadIndex = meshfiles::GltfText(grid);
    // Counts far beyond the file's length (Assimp would reserve memory for them first).
    std::string hugeDae = meshfiles::DaeText(grid);
    hugeDae.replace(hugeDae.find("count=\"27\""), 10, "count=\"3000000000\"");
    std::string hugeGltf = meshfiles::GltfText(grid);
    hugeGltf.replace(hugeGltf.find("\"count\":9"), 9, "\"count\":900000000");
    // A binary PLY whose header stops inside a property line: Assimp's own reader faults on it.
    std::string plyNoEnd(ply.begin(), ply.end());
    const size_t cutAt = plyNoEnd.find("property float z") + 3;
    plyNoEnd.erase(cutAt, plyNoEnd.find("end_header\n") + 11 - cutAt);
    // One damaged type name and no end of the header: Assimp's reader never returns.
    std::string plyBadType = meshfiles::PlyAsciiText(grid);
    plyBadType.replace(plyBadType.find("float y"), 7, "flo)t y");
    plyBadType.replace(plyBadType.find("end_header\n"), 11, "end_heade\xff\xff\xff\n");
    const std::string nanObj = "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n";
    std::string daeCut = meshfiles::DaeText(grid);
    daeCut.resize(daeCut.size() / 2);
    struct RefusedCase {
        const char* name;
        const char* kind;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty obj", "obj", {}},
        {"obj without faces", "obj", meshfiles::Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\n")},
        {"obj index out of range", "obj", meshfiles::Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n")},
        {"obj lines only", "obj", meshfiles::Bytes("v 0 0 0\nv 1 0 0\nl 1 2\n")},
        {"obj not a number", "obj", meshfiles::Bytes(nanObj)},
        {"ply header only", "ply", meshfiles::Bytes("ply\nformat ascii 1.0\nend_header\n")},
        {"ply cut", "ply", plyCut},
        {"ply header without its end", "ply", meshfiles::Bytes(plyNoEnd)},
        {"ply unknown type", "ply", meshfiles::Bytes(plyBadType)},
        {"ply bad index", "ply", meshfiles::Bytes(plyBadIndex)},
        {"ply garbage", "ply", meshfiles::Bytes("ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\n"
                                                "property float x\nend_header\n")},
        {"stl cut", "stl", stlCut},
        {"stl count too big", "stl", stlTooMany},
        {"stl ascii without facets", "stl", meshfiles::Bytes("solid x\nendsolid x\n")},
        {"stl ascii cut", "stl", meshfiles::Bytes("solid x\n facet normal 0 0 1\n  outer loop\n   vertex 0 0")},
        {"off counts beyond the file", "off", meshfiles::Bytes("OFF\n10 10 0\n0 0 0\n")},
        {"off huge count", "off", meshfiles::Bytes("OFF\n# big\n3 999999999999 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n")},
        {"dae huge array", "dae", meshfiles::Bytes(hugeDae)},
        {"gltf huge buffer", "gltf", meshfiles::Bytes(hugeGltf)},
        {"glb cut", "glb", glbCut},
        {"glb chunk beyond the file", "glb", glbBadLength},
        {"glb total beyond the file", "glb", glbBadTotal},
        {"glb not glTF", "glb", meshfiles::Bytes("glTF but not really")},
        {"gltf external buffer", "gltf", meshfiles::Bytes(meshfiles::GltfText(grid, "mesh.bin"))},
        {"gltf device buffer", "gltf", meshfiles::Bytes(meshfiles::GltfText(grid, "/dev/zero"))},
        {"gltf not json", "gltf", meshfiles::Bytes("{\"asset\": [")},
        {"dae cut", "dae", meshfiles::Bytes(daeCut)},
        {"dae not xml", "dae", meshfiles::Bytes("<COLLADA><library_geometries>")},
        {"unknown kind", "fbx", meshfiles::Bytes(meshfiles::ObjText(grid))},
    };
    // The external buffer exists beside the file: it is still not read.
    folder.Write("mesh.bin", meshfiles::GltfBuffer(grid));
    ASSERT_TRUE(LoadObjectFromBytes(Make3ds({MeshObject(0, 30, {{0, 1, 2}})}).bytes));
    const ObjectSnapshot before = ObjectSnapshot::Take();
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadObjectFromBytes(c.bytes, c.kind));
        before.ExpectUnchanged();
        const std::string path = folder.Write(std::string("broken.") + c.kind, c.bytes);
        for (LoadMode mode : {LoadMode::Replace, LoadMode::Merge}) {
            EXPECT_FALSE(LoadByKey(mode, path));
            before.ExpectUnchanged();
        }
    }
}

TEST_F(ImportTest, IndicesTheLibraryMendsStayInsideTheMesh) {
    // Assimp mends two kinds of bad index itself instead of failing: an OFF corner out of range is
    // clamped to the last vertex, a glTF triangle with one is dropped. The result is a sound mesh.
    ASSERT_TRUE(LoadObjectFromBytes(meshfiles::Bytes("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n"), "off"));
    EXPECT_EQ(gMesh.triangleCount, 1);
    EXPECT_EQ(gMesh.triangles[0].i2, 2);
    MeshData badIndices = Grid();
    badIndices.triangles[3].i1 = 40;
    ASSERT_TRUE(LoadObjectFromBytes(meshfiles::Glb(badIndices), "glb"));
    EXPECT_EQ(gMesh.triangleCount, 7);
    for (int i = 0; i < gMesh.triangleCount; ++i)
        EXPECT_LT(std::max({gMesh.triangles[i].i0, gMesh.triangles[i].i1, gMesh.triangles[i].i2}), gMesh.vertexCount);
}

}  // namespace
