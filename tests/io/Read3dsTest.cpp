// 3DS reading: joining objects, refusing damaged files, loads from bytes, keys N and M, rebuilds.
#include <functional>

#include "tests/io/ObjectFileFixture.h"
#include "app/Input.h"
#include "mesh/Prepare.h"

using namespace iotest;

namespace {

// Builds 3DS files in memory and checks how they are counted, read, installed and merged, and that
// refused ones leave the current object alone. The first tests call Count3dsObjects, size arrays
// from its totals and pass them to Read3dsObjects; later ones go through the loaders, which change
// the shared gMesh and gObjectFile. Damage is made by patching a well-formed file at offsets found
// through its recorded chunk headers. Refusal tests load a good object first and compare a
// snapshot of it after each attempt.
class Read3dsTest : public ObjectFileTest {};

// Stricter than ==, which treats 0 and -0 as equal. It matters here: TestVertex gives vertex 0 a y
// of -0.5f * 0, which is -0.
bool SameBits(const Vec3f& a, const Vec3f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Corners wrap at vertexCount, so any number of faces stays in range: with 30 vertices, face 25 is
// 25, 26, 2. With 3 vertices the last two corners coincide, which is enough where just the number
// of faces matters. vertexCount must not be 0 when faces are asked for.
std::vector<Triangle> RingFaces(int count, int vertexCount) {
    std::vector<Triangle> faces;
    for (int k = 0; k < count; ++k) {
        faces.push_back(Triangle{uint16_t(k % vertexCount), uint16_t((k + 1) % vertexCount),
                                 uint16_t((k + 7) % vertexCount)});
    }
    return faces;
}

// Compares as many faces as are expected and does not notice extra ones, so callers check the
// count themselves. The actual array must hold at least that many records.
void ExpectTriangles(const Triangle* actual, const std::vector<Triangle>& expected) {
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].i0, expected[i].i0) << "face " << i;
        EXPECT_EQ(actual[i].i1, expected[i].i1) << "face " << i;
        EXPECT_EQ(actual[i].i2, expected[i].i2) << "face " << i;
    }
}

ObjectRecipe Light() {
    ObjectRecipe recipe;
    recipe.light = true;
    return recipe;
}

ObjectRecipe WithMaterialGroup(ObjectRecipe recipe) {
    recipe.materialGroup = true;
    return recipe;
}

ObjectRecipe WithoutFaceList(ObjectRecipe recipe) {
    recipe.withFaceList = false;
    return recipe;
}

ObjectRecipe ZeroLengthChunk() {
    ObjectRecipe recipe;
    recipe.zeroLengthChunk = true;
    return recipe;
}

struct JoinCase {
    const char* name;
    std::vector<ObjectRecipe> objects;
    int objectsRead;   // the walk takes the vertices of this many leading objects
    std::vector<Triangle> faces;
};

TEST_F(Read3dsTest, JoinsMeshObjectsInFileOrder) {
    // Expected corners are numbered across the joined file: after an object with 8 vertices, the
    // next one's 0, 5, 1 become 8, 13, 9. Lights count in objectsRead but bring no vertices, so
    // they shift nothing. Corner 13 in an object of 8 vertices is valid because the joined total
    // is 14. In the last case the zero-length chunk ends the walk, so the second mesh adds
    // nothing.
    const JoinCase cases[] = {
        {"two meshes", {MeshObject(0, 8, {{0, 1, 2}, {7, 6, 5}}), MeshObject(1, 6, {{0, 1, 2}})}, 2,
         {{0, 1, 2}, {7, 6, 5}, {8, 9, 10}}},
        {"empty lists in between",
         {MeshObject(0, 8, {{0, 1, 2}}), MeshObject(1, 0, {}), MeshObject(2, 6, {{0, 5, 1}})}, 3,
         {{0, 1, 2}, {8, 13, 9}}},
        {"material groups after the faces",
         {WithMaterialGroup(MeshObject(0, 8, {{3, 4, 5}})), WithMaterialGroup(MeshObject(1, 6, {{5, 4, 3}}))}, 2,
         {{3, 4, 5}, {13, 12, 11}}},
        {"lights before meshes", {Light(), MeshObject(1, 8, {{1, 2, 3}}), Light(), MeshObject(2, 6, {{2, 1, 0}})}, 4,
         {{1, 2, 3}, {10, 9, 8}}},
        {"mesh without face list", {WithoutFaceList(MeshObject(0, 8, {})), MeshObject(1, 6, {{0, 1, 2}})}, 2,
         {{8, 9, 10}}},
        {"a first face pointing into the next object", {MeshObject(0, 8, {{0, 13, 8}}), MeshObject(1, 6, {})}, 2,
         {{0, 13, 8}}},
        {"chunk length below six ends the walk",
         {MeshObject(0, 8, {{0, 1, 2}}), ZeroLengthChunk(), MeshObject(1, 6, {{0, 1, 2}})}, 1, {{0, 1, 2}}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = Make3ds(c.objects).bytes;
        std::vector<Vec3f> expected;
        for (int j = 0; j < c.objectsRead; ++j) {
            expected.insert(expected.end(), c.objects[j].vertices.begin(), c.objects[j].vertices.end());
        }
        // Starting at 99 shows that both totals are really written, even where one would be 0.
        uint32_t vertexTotal = 99, faceTotal = 99;
        // Counting has to succeed before reading: Read3dsObjects is given no array sizes, so the
        // totals are what the destinations are sized by.
        ASSERT_TRUE(Count3dsObjects(file.data(), uint32_t(file.size()), &vertexTotal, &faceTotal));
        ASSERT_EQ(vertexTotal, expected.size());
        ASSERT_EQ(faceTotal, c.faces.size());

        // Exactly sized destinations: a write past the counts shows under the sanitizer.
        std::vector<Vec3f> vertices(vertexTotal);
        std::vector<Triangle> triangles(faceTotal);
        Read3dsObjects(file.data(), uint32_t(file.size()), vertices.data(), triangles.data());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(SameBits(vertices[i], expected[i])) << "vertex " << i;
        ExpectTriangles(triangles.data(), c.faces);
    }
}

struct DamageCase {
    const char* name;
    std::function<void(Chunks3ds*)> damage;
    bool countAccepts;   // well formed, but without a vertex the loader still refuses it
};

// The file that the damage cases start from: 8 + 6 vertices, one face each.
Chunks3ds TwoObjectFile() { return Make3ds({MeshObject(0, 8, {{0, 1, 2}}), MeshObject(1, 6, {{0, 1, 2}})}); }

// The length follows the 2-byte id, low byte first, and includes the 6-byte header itself.
uint32_t LengthAt(const Chunks3ds& f, size_t header) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(f.bytes[header + 2 + i]) << (8 * i);
    return v;
}

TEST_F(Read3dsTest, RefusesDamagedFilesAndKeepsTheObject) {
    // Offsets are counted from a chunk's header: the item count is at 6, the first face's corners
    // at 8, 10 and 12. The file has 14 vertices, so corners run from 0 to 13. Corner 14 in the
    // first object is one too far, and so is corner 6 in the second, since 8 + 6 = 14. The counts
    // 9 and 2 are each one more than their list holds.
    const DamageCase cases[] = {
        {"main id not the 3DS id", [](Chunks3ds* f) { f->Patch16(0, 0x4D4C); }, false},
        {"main length one past the size", [](Chunks3ds* f) { f->Patch32(2, uint32_t(f->bytes.size() + 1)); }, false},
        {"main length one short", [](Chunks3ds* f) { f->Patch32(2, uint32_t(f->bytes.size() - 1)); }, false},
        {"editor chunk past the main chunk",
         [](Chunks3ds* f) {
             const size_t editor = f->Find(0x3D3D);
             // size - editor would reach exactly to the end of the main chunk; the extra 1 puts
             // the editor chunk's end one byte past it.
             f->Patch32(editor + 2, uint32_t(f->bytes.size() - editor + 1));
         },
         false},
        {"last object past the editor chunk",
         [](Chunks3ds* f) {
             // Index 1 picks the second object. It ends exactly where the editor chunk does, so
             // one more byte is enough to cross that end.
             const size_t object = f->Find(0x4000, 1);
             f->Patch32(object + 2, LengthAt(*f, object) + 1);
         },
         false},
        {"vertex list past its mesh chunk",
         [](Chunks3ds* f) {
             const size_t list = f->Find(0x4110, 0);
             // The face list and axes chunks behind this list take 16 + 54 = 70 bytes, so 200 more
             // is sure to pass the end of the mesh chunk.
             f->Patch32(list + 2, LengthAt(*f, list) + 200);
         },
         false},
        {"vertex count beyond its list", [](Chunks3ds* f) { f->Patch16(f->Find(0x4110, 0) + 6, 9); }, false},
        {"face count beyond its list", [](Chunks3ds* f) { f->Patch16(f->Find(0x4120, 1) + 6, 2); }, false},
        {"huge vertex count", [](Chunks3ds* f) { f->Patch16(f->Find(0x4110, 1) + 6, 0xFFFF); }, false},
        {"second object's corner reaches the total", [](Chunks3ds* f) { f->Patch16(f->Find(0x4120, 1) + 8, 6); },
         false},
        {"first object's corner reaches the total", [](Chunks3ds* f) { f->Patch16(f->Find(0x4120, 0) + 12, 14); },
         false},
        {"object name without its end",
         [](Chunks3ds* f) {
             Chunks3ds g;
             const size_t main = g.Begin(0x4D4D), editor = g.Begin(0x3D3D), object = g.Begin(0x4000);
             // No terminating zero is written and the object chunk ends right after the last
             // letter, so a search for the name's end would run out of the chunk.
             g.Text("NoEnd", false);
             g.End(object);
             g.End(editor);
             g.End(main);
             *f = g;
         },
         false},
        {"a header cut off at the end of the editor chunk",
         [](Chunks3ds* f) {
             const size_t editor = f->Find(0x3D3D), keys = f->Find(0xB000);
             // Three bytes at the end of the editor chunk are too few for a 6-byte header. The
             // insertion moves the key-frame chunk, so offsets recorded behind this point are
             // stale afterwards; the editor's own offset lies before it and still holds.
             f->bytes.insert(f->bytes.begin() + long(keys), {1, 2, 3});
             // The editor and main lengths are both corrected, which leaves the cut-off header as
             // the one thing wrong.
             f->Patch32(editor + 2, LengthAt(*f, editor) + 3);
             f->Patch32(2, uint32_t(f->bytes.size()));
         },
         false},
        {"no editor chunk",
         [](Chunks3ds* f) {
             Chunks3ds g;
             // A main chunk of just 6 bytes has consistent lengths, so counting succeeds with no
             // vertices, and the refusal has to come from the loader.
             const size_t main = g.Begin(0x4D4D);
             g.End(main);
             *f = g;
         },
         true},
    };
    // An object of a different size is loaded first, so that a refused load has something to keep
    // and a wrongly accepted one shows in the counts.
    ASSERT_TRUE(LoadObjectFromBytes(Make3ds({MeshObject(5, 4, {{0, 1, 2}, {1, 2, 3}})}).bytes));
    const ObjectSnapshot before = ObjectSnapshot::Take();
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a new copy, so that damage does not add up from case to case.
        Chunks3ds file = TwoObjectFile();
        c.damage(&file);
        uint32_t vertexTotal = 0, faceTotal = 0;
        EXPECT_EQ(Count3dsObjects(file.bytes.data(), uint32_t(file.bytes.size()), &vertexTotal, &faceTotal),
                  c.countAccepts);
        EXPECT_FALSE(LoadObjectFromBytes(file.bytes));
        before.ExpectUnchanged();
    }
}

TEST_F(Read3dsTest, RefusesEveryTruncation) {
    // Without the trailing key-frame chunk, so that no cut ends on the last chunk boundary.
    Chunks3ds file = Make3ds({WithMaterialGroup(MeshObject(0, 8, {{0, 1, 2}})), Light(), MeshObject(1, 6, {{0, 1, 2}})});
    // Cutting the key-frame chunk off makes the main length wrong, so it is patched to the new
    // size on the next line.
    file.bytes.resize(file.Find(0xB000));
    file.Patch32(2, uint32_t(file.bytes.size()));
    const std::vector<uint8_t> whole = file.bytes;
    // Shows that the uncut file loads, so the refusals below are due to the cut and not to the
    // file itself.
    ASSERT_TRUE(LoadObjectFromBytes(whole));
    // A different object becomes the one to keep; if the whole file's own object stayed loaded, a
    // cut that was accepted might be hard to tell from it.
    ASSERT_TRUE(LoadObjectFromBytes(Make3ds({MeshObject(5, 3, {{0, 1, 2}})}).bytes));
    const ObjectSnapshot before = ObjectSnapshot::Take();
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
        EXPECT_FALSE(LoadObjectFromBytes(cut));
        // The same cut with the main length made to agree: the inner lengths now point past the end.
        if (length >= 6) {
            // Below 6 bytes the length field itself is incomplete and cannot be patched. From
            // there on the main length is set to the cut size, which gets past the outer check and
            // puts the inner ones to the test.
            for (int i = 0; i < 4; ++i) cut[2 + i] = uint8_t(length >> (8 * i));
            EXPECT_FALSE(LoadObjectFromBytes(cut));
        }
        before.ExpectUnchanged();
    }
}

TEST_F(Read3dsTest, RefusesTotalsAbove65534) {
    // Each limit is tried on both sides, for one object and for a sum: 40000 + 25534 is 65534 and
    // passes, one vertex more does not. 65535 still fits the 16-bit count fields, so the file is
    // well formed and it is the total that is refused.
    struct TotalCase {
        std::vector<int> vertexCounts;
        int faces;   // faces of the first object
        bool accepted;
    } cases[] = {
        {{65534}, 1, true}, {{65535}, 1, false}, {{40000, 25534}, 1, true},
        {{40000, 25535}, 1, false}, {{3}, 65534, true}, {{3}, 65535, false},
    };
    for (const TotalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertexCounts[0] << " vertices, " << c.faces << " faces");
        std::vector<ObjectRecipe> objects;
        for (size_t j = 0; j < c.vertexCounts.size(); ++j) {
            // Faces go into the first object alone, and three vertices are enough for them however
            // many there are, so the vertex and face limits are tested apart.
            objects.push_back(MeshObject(int(j), c.vertexCounts[j], j == 0 ? RingFaces(c.faces, 3) : std::vector<Triangle>{}));
        }
        const std::vector<uint8_t> file = Make3ds(objects).bytes;
        uint32_t vertexTotal = 0, faceTotal = 0;
        EXPECT_EQ(Count3dsObjects(file.data(), uint32_t(file.size()), &vertexTotal, &faceTotal), c.accepted);
        EXPECT_EQ(LoadObjectFromBytes(file), c.accepted);
    }
}

TEST_F(Read3dsTest, LoadFromBytesInstallsTheObjectAndRetainsTheFile) {
    const std::vector<uint8_t> file = Make3ds({MeshObject(0, 8, {{0, 1, 2}, {7, 6, 5}}), MeshObject(1, 6, {{0, 1, 2}})}).bytes;
    // A nonzero value, so that the 0 expected after loading shows a reset and not just the
    // starting state.
    gMesh.nextModelVertexCount = 5;
    ASSERT_TRUE(LoadObjectFromBytes(file));
    EXPECT_EQ(gMesh.vertexCount, 14);
    EXPECT_EQ(gMesh.triangleCount, 3);
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    // Copied unchanged: fitting is left to the caller.
    EXPECT_TRUE(SameBits(gMesh.vertices[13], TestVertex(1, 5)));
    ExpectTriangles(gMesh.triangles, {{0, 1, 2}, {7, 6, 5}, {8, 9, 10}});
    EXPECT_NE(gMesh.viewVertices, nullptr);
    EXPECT_NE(gMesh.texCoords, nullptr);
    EXPECT_NE(gMesh.edges, nullptr);
    EXPECT_EQ(gObjectFile.retainedFile, file);
    EXPECT_EQ(gObjectFile.retainedKind, FileKind::Object3ds);
}

// ---- keys N and M

class Load3dsTest : public ObjectFileTest {};

// Runs the program's own FitObject on a copy, so the comparison can be bit for bit. It shows which
// vertices are fitted together, not whether the fitting itself is right.
std::vector<Vec3f> Fitted(std::vector<Vec3f> vertices) {
    FitObject(vertices.data(), int(vertices.size()));
    return vertices;
}

TEST_F(Load3dsTest, MergeAppendsTheFileAsTheNextModel) {
    // The sizes to follow through this test: 30 vertices and 20 faces are loaded now, then 60 + 40
    // vertices and 30 + 20 faces are merged.
    const ObjectRecipe current = MeshObject(0, 30, RingFaces(20, 30));
    ASSERT_TRUE(LoadObjectFromBytes(Make3ds({current}).bytes));
    const std::vector<ObjectRecipe> parts = {MeshObject(1, 60, RingFaces(30, 60)), MeshObject(2, 40, RingFaces(20, 40))};
    const std::vector<uint8_t> file = Make3ds(parts).bytes;

    ASSERT_TRUE(LoadObjectBytes(file, LoadMode::Merge));
    ASSERT_EQ(gMesh.vertexCount, 130);
    // 20 + 50 faces are stored; the file's last four are left out of the count.
    ASSERT_EQ(gMesh.triangleCount, 66);
    EXPECT_EQ(gMesh.nextModelVertexCount, 100);

    // Each part is fitted on its own.
    std::vector<Vec3f> expected = Fitted(current.vertices);
    // The two objects of the file are joined first and fitted as one model; fitting each
    // separately would give other positions.
    std::vector<Vec3f> fileOwn = parts[0].vertices;
    fileOwn.insert(fileOwn.end(), parts[1].vertices.begin(), parts[1].vertices.end());
    fileOwn = Fitted(fileOwn);
    expected.insert(expected.end(), fileOwn.begin(), fileOwn.end());
    for (int i = 0; i < 130; ++i) EXPECT_TRUE(SameBits(gMesh.vertices[i], expected[i])) << "vertex " << i;

    std::vector<Triangle> faces = current.faces;
    // Corners move by the vertices in front of their object: 30 for the file's first, 30 + 60 = 90
    // for its second.
    for (const Triangle& t : parts[0].faces) faces.push_back({uint16_t(t.i0 + 30), uint16_t(t.i1 + 30), uint16_t(t.i2 + 30)});
    for (const Triangle& t : parts[1].faces) faces.push_back({uint16_t(t.i0 + 90), uint16_t(t.i1 + 90), uint16_t(t.i2 + 90)});
    // Compares 70 faces although triangleCount is 66: the last four are left in the array behind
    // the counted ones.
    ExpectTriangles(gMesh.triangles, faces);
    // Faces 20 to 69 came from the file and must stay within its vertices, 30 to 129, without
    // reaching back into the first model.
    for (int i = 20; i < 70; ++i) {
        for (uint16_t corner : {gMesh.triangles[i].i0, gMesh.triangles[i].i1, gMesh.triangles[i].i2}) {
            EXPECT_GE(corner, 30);
            EXPECT_LE(corner, 129);
        }
    }
    EXPECT_EQ(gObjectFile.retainedFile, file);
    EXPECT_EQ(gObjectFile.retainedKind, FileKind::Object3ds);
    EXPECT_NE(gMesh.vertexNormals, nullptr);
}

TEST_F(Load3dsTest, MergeNeverDropsMoreFacesThanTheFileBrought) {
    // The 20 faces loaded first always stay counted, and the file adds its own number less four,
    // but not below zero: 3 faces add none, 5 add one.
    struct Case { int fileFaces, counted; } cases[] = {{0, 20}, {1, 20}, {3, 20}, {4, 20}, {5, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileFaces);
        // Loaded again for each case, as the merge before it has enlarged the mesh.
        ASSERT_TRUE(LoadObjectFromBytes(Make3ds({MeshObject(0, 30, RingFaces(20, 30))}).bytes));
        ASSERT_TRUE(LoadObjectBytes(Make3ds({MeshObject(1, 9, RingFaces(c.fileFaces, 9))}).bytes, LoadMode::Merge));
        EXPECT_EQ(gMesh.vertexCount, 39);
        EXPECT_EQ(gMesh.triangleCount, c.counted);
        EXPECT_EQ(gMesh.nextModelVertexCount, 9);
    }
}

TEST_F(Load3dsTest, ReplaceDropsTheNextModel) {
    ASSERT_TRUE(LoadObjectFromBytes(Make3ds({MeshObject(0, 30, RingFaces(20, 30))}).bytes));
    // Set by hand, so the test does not depend on a merge; the replacement must bring it back to
    // 0.
    gMesh.nextModelVertexCount = 25;   // as left by a merge
    const ObjectRecipe replacement = MeshObject(3, 10, RingFaces(6, 10));
    ASSERT_TRUE(LoadObjectBytes(Make3ds({replacement}).bytes, LoadMode::Replace));
    EXPECT_EQ(gMesh.vertexCount, 10);
    EXPECT_EQ(gMesh.triangleCount, 6);   // a replacement keeps every face counted
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    const std::vector<Vec3f> expected = Fitted(replacement.vertices);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(SameBits(gMesh.vertices[i], expected[i])) << "vertex " << i;
    ExpectTriangles(gMesh.triangles, replacement.faces);
}

TEST_F(Load3dsTest, RefusedFilesChangeNothing) {
    Chunks3ds badLength = TwoObjectFile();
    badLength.Patch32(2, uint32_t(badLength.bytes.size() + 4));
    Chunks3ds empty;
    // Begin runs before End patches the length, which gives a consistent 6-byte file that holds no
    // object.
    empty.End(empty.Begin(0x4D4D));
    const std::string ascText = "Tri-mesh, Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0 Z:0\n"
                                "Vertex 1: X:1 Y:0 Z:0\nVertex 2: X:0 Y:1 Z:0\nFace list:\nFace 0: A:0 B:1 C:2\n";
    // 65505 vertices are within the limit alone, but with the 30 already loaded they make 65535,
    // one too many. The face case below works the same way: 65515 + 20 is 65535.
    const std::vector<uint8_t> bigFile = Make3ds({MeshObject(0, 65505, {{0, 1, 2}})}).bytes;
    struct RefusedCase {
        const char* name;
        LoadMode mode;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no bytes", LoadMode::Replace, {}},
        {"ASC file", LoadMode::Replace, Bytes(ascText)},
        {"main length wrong", LoadMode::Merge, badLength.bytes},
        {"no vertices", LoadMode::Replace, empty.bytes},
        {"merged vertices above 65534", LoadMode::Merge, bigFile},
        {"merged faces above 65534", LoadMode::Merge, Make3ds({MeshObject(0, 3, RingFaces(65515, 3))}).bytes},
    };
    ASSERT_TRUE(LoadObjectFromBytes(Make3ds({MeshObject(0, 30, RingFaces(20, 30))}).bytes));
    // A nonzero count lets the snapshot show that a refused merge or replacement does not reset
    // it.
    gMesh.nextModelVertexCount = 7;
    const ObjectSnapshot before = ObjectSnapshot::Take();
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadObjectBytes(c.bytes, c.mode));
        before.ExpectUnchanged();
    }
    // The 65505-vertex file alone fits.
    EXPECT_TRUE(LoadObjectBytes(bigFile, LoadMode::Replace));
    EXPECT_EQ(gMesh.vertexCount, 65505);
}

// ---- "cur object" = "file"

TEST_F(Load3dsTest, RebuildTakesTheRetainedFileAlone) {
    // Nothing is retained after the fixture's reset, so the rebuild fails and leaves the reset
    // state, in which the vertex count is 4 although no array exists.
    EXPECT_FALSE(RebuildFromRetainedFile());
    EXPECT_EQ(gMesh.vertexCount, 4);
    EXPECT_EQ(gMesh.vertices, nullptr);

    ASSERT_TRUE(LoadObjectFromBytes(Make3ds({MeshObject(0, 30, RingFaces(20, 30))}).bytes));
    const ObjectRecipe merged = MeshObject(1, 12, RingFaces(9, 12));
    // The merge makes its own file the retained one, so the first 30-vertex object can no longer
    // come back through a rebuild.
    ASSERT_TRUE(LoadObjectBytes(Make3ds({merged}).bytes, LoadMode::Merge));
    ASSERT_EQ(gMesh.nextModelVertexCount, 12);

    ASSERT_TRUE(RebuildFromRetainedFile());
    EXPECT_EQ(gMesh.vertexCount, 12);
    // All 9 faces count again; the merge had counted 20 + 9 - 4 = 25 for both models.
    EXPECT_EQ(gMesh.triangleCount, 9);
    EXPECT_EQ(gMesh.nextModelVertexCount, 0);
    // Compared with the vertices as written to the file, not with Fitted ones: a rebuild leaves
    // the positions unfitted.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(SameBits(gMesh.vertices[i], merged.vertices[i])) << "vertex " << i;
    ExpectTriangles(gMesh.triangles, merged.faces);
}

}  // namespace
