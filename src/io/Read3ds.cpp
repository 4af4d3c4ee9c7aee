// 3DS reader: counts and reads the vertex and face lists of every mesh object in a 3DS buffer.
#include "io/ObjectFiles.h"

#include <cstring>

namespace {

constexpr uint16_t kMainChunk = 0x4D4D;
constexpr uint16_t kEditorChunk = 0x3D3D;
constexpr uint16_t kObjectChunk = 0x4000;
constexpr uint16_t kMeshChunk = 0x4100;
constexpr uint16_t kVertexListChunk = 0x4110;
constexpr uint16_t kFaceListChunk = 0x4120;
constexpr uint32_t kChunkHeaderBytes = 6;
constexpr uint32_t kListHeaderBytes = kChunkHeaderBytes + 2;   // header and the u16 count
constexpr uint32_t kVertexRecordBytes = 12;
constexpr uint32_t kFaceRecordBytes = 8;
// Counts are 16-bit and 0xFFFF is kept free, so a file may bring at most this many of each.
constexpr uint32_t kMaxFileTotal = 65534;
constexpr int kMaxDepth = 8;

// Bounded little-endian reads: a read past the end gives zeros and sets overrun.
struct ByteCursor {
    const uint8_t* data;
    uint32_t size;
    bool overrun;
};

uint16_t ReadU16(ByteCursor* in, uint32_t at) {
    if (at > in->size || in->size - at < 2) { in->overrun = true; return 0; }
    return uint16_t(in->data[at] | in->data[at + 1] << 8);
}

uint32_t ReadU32(ByteCursor* in, uint32_t at) {
    if (at > in->size || in->size - at < 4) { in->overrun = true; return 0; }
    return uint32_t(in->data[at]) | uint32_t(in->data[at + 1]) << 8 | uint32_t(in->data[at + 2]) << 16 |
           uint32_t(in->data[at + 3]) << 24;
}

float ReadF32(ByteCursor* in, uint32_t at) {
    const uint32_t bits = ReadU32(in, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The walk is flat: it steps into a chunk over its header and otherwise moves on by chunk
// lengths. It also remembers the ends of the chunks it stepped into, so that every chunk it
// meets can be checked to lie inside the chunk around it.
struct ChunkWalk {
    ByteCursor in;
    uint32_t pos;
    uint32_t chunkId, chunkLength;   // the chunk found by the last FindChunk
    uint32_t ends[kMaxDepth];        // ends of the enclosing chunks, outermost first
    int depth;
    bool stopped;                    // a chunk shorter than its header ended the walk
    bool bad;                        // something points outside its chunk: not a 3DS file
};

uint32_t EnclosingEnd(ChunkWalk* walk) {
    while (walk->depth > 1 && walk->ends[walk->depth - 1] <= walk->pos) --walk->depth;
    return walk->ends[walk->depth - 1];
}

// Skips chunks until one with the id; false when searchEnd is reached, the walk stopped or the
// file is bad. On success pos is at the chunk's header.
bool FindChunk(ChunkWalk* walk, uint16_t id, uint32_t searchEnd) {
    for (;;) {
        if (walk->pos >= searchEnd) return false;
        const uint32_t limit = EnclosingEnd(walk);
        if (limit - walk->pos < kChunkHeaderBytes) { walk->bad = true; return false; }
        walk->chunkId = ReadU16(&walk->in, walk->pos);
        walk->chunkLength = ReadU32(&walk->in, walk->pos + 2);
        if (walk->chunkLength < kChunkHeaderBytes) { walk->stopped = true; return false; }
        if (walk->chunkLength > limit - walk->pos) { walk->bad = true; return false; }
        if (walk->chunkId == id) return true;
        walk->pos += walk->chunkLength;
    }
}

// Enters the chunk found last: later chunks up to its end must lie inside it.
void EnterChunk(ChunkWalk* walk, uint32_t skip) {
    EnclosingEnd(walk);
    if (walk->depth < kMaxDepth) walk->ends[walk->depth++] = walk->pos + walk->chunkLength;
    walk->pos += skip;
}

struct WalkResult {
    uint32_t vertexTotal;
    uint32_t faceTotal;
    uint32_t cornerLimit;   // one more than the largest corner index with its object's base
};

// Where the read objects go: null destinations count only.
struct WalkOutput {
    Vec3f* vertices;
    Triangle* triangles;
};

// The vertex list at walk.pos, for an object whose vertices start at base. Sets walk.bad for a
// list that does not fit its chunk or would take the file past the vertex limit. The walk goes on
// right after the last vertex record.
void ReadVertexList(ChunkWalk* walk, uint32_t base, const WalkOutput& out, WalkResult* result) {
    const uint32_t listLength = walk->chunkLength;
    const uint32_t n = ReadU16(&walk->in, walk->pos + kChunkHeaderBytes);
    if (listLength < kListHeaderBytes || n > (listLength - kListHeaderBytes) / kVertexRecordBytes ||
        base + n > kMaxFileTotal) {
        walk->bad = true;
        return;
    }
    const uint32_t records = walk->pos + kListHeaderBytes;
    if (out.vertices) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = records + i * kVertexRecordBytes;
            out.vertices[base + i] =
                Vec3f{ReadF32(&walk->in, at), ReadF32(&walk->in, at + 4), ReadF32(&walk->in, at + 8)};
        }
    }
    result->vertexTotal = base + n;
    EnterChunk(walk, kListHeaderBytes + n * kVertexRecordBytes);
}

// The face list at walk.pos; corner indices are offset by the object's base. Sets walk.bad for a
// list that does not fit its chunk or would take the file past the face limit.
void ReadFaceList(ChunkWalk* walk, uint32_t base, const WalkOutput& out, WalkResult* result) {
    const uint32_t listLength = walk->chunkLength;
    const uint32_t m = ReadU16(&walk->in, walk->pos + kChunkHeaderBytes);
    if (listLength < kListHeaderBytes || m > (listLength - kListHeaderBytes) / kFaceRecordBytes ||
        result->faceTotal + m > kMaxFileTotal) {
        walk->bad = true;
        return;
    }
    const uint32_t records = walk->pos + kListHeaderBytes;
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t at = records + i * kFaceRecordBytes;
        const uint32_t a = ReadU16(&walk->in, at) + base;
        const uint32_t b = ReadU16(&walk->in, at + 2) + base;
        const uint32_t c = ReadU16(&walk->in, at + 4) + base;
        uint32_t top = a > b ? a : b;
        if (c > top) top = c;
        if (top + 1 > result->cornerLimit) result->cornerLimit = top + 1;
        if (out.triangles) out.triangles[result->faceTotal + i] = Triangle{uint16_t(a), uint16_t(b), uint16_t(c)};
    }
    result->faceTotal += m;
}

// The mesh of an object whose vertices start at base: its vertex list, then its face list, searched
// for up to the object's end.
void ReadObjectMesh(ChunkWalk* walk, uint32_t objectEnd, uint32_t base, const WalkOutput& out, WalkResult* result) {
    if (!FindChunk(walk, kMeshChunk, objectEnd)) return;
    EnterChunk(walk, kChunkHeaderBytes);
    if (!FindChunk(walk, kVertexListChunk, objectEnd)) return;
    ReadVertexList(walk, base, out, result);
    if (!walk->bad && FindChunk(walk, kFaceListChunk, objectEnd)) ReadFaceList(walk, base, out, result);
}

// One object chunk found at walk.pos: its name, then its mesh. The search for the mesh stays inside
// the object, so that an object without a mesh (a light, a camera) does not hide the objects after it.
void ReadObject(ChunkWalk* walk, const WalkOutput& out, WalkResult* result) {
    const uint32_t objectEnd = walk->pos + walk->chunkLength;
    EnterChunk(walk, kChunkHeaderBytes);
    const void* nul = std::memchr(walk->in.data + walk->pos, 0, objectEnd - walk->pos);
    if (!nul) {
        walk->bad = true;
        return;
    }
    walk->pos = uint32_t(static_cast<const uint8_t*>(nul) - walk->in.data) + 1;
    ReadObjectMesh(walk, objectEnd, result->vertexTotal, out, result);
    // Whatever else the object holds (face list sub-chunks, mapping, local axes) is not read; the
    // next object is searched for after this one.
    if (!walk->bad && !walk->stopped) walk->pos = objectEnd;
}

// Both passes: counts every object and, when the destinations are given, copies vertices and
// faces. Returns false for a buffer that is not a 3DS file.
bool Walk3ds(const uint8_t* data, uint32_t size, const WalkOutput& out, WalkResult* result) {
    *result = WalkResult{0, 0, 0};
    ChunkWalk walk{};
    walk.in = ByteCursor{data, size, false};
    if (size < kChunkHeaderBytes) return false;
    if (ReadU16(&walk.in, 0) != kMainChunk || ReadU32(&walk.in, 2) != size) return false;
    walk.ends[0] = size;
    walk.depth = 1;
    walk.pos = kChunkHeaderBytes;

    if (FindChunk(&walk, kEditorChunk, size)) {
        EnterChunk(&walk, kChunkHeaderBytes);
        while (FindChunk(&walk, kObjectChunk, size)) {
            ReadObject(&walk, out, result);
            if (walk.bad || walk.stopped) break;
        }
    }
    if (walk.bad || walk.in.overrun) return false;
    return result->cornerLimit <= result->vertexTotal;
}

}  // namespace

bool Count3dsObjects(const uint8_t* data, uint32_t size, uint32_t* vertexTotal, uint32_t* faceTotal) {
    WalkResult result;
    const bool ok = Walk3ds(data, size, WalkOutput{nullptr, nullptr}, &result);
    *vertexTotal = ok ? result.vertexTotal : 0;
    *faceTotal = ok ? result.faceTotal : 0;
    return ok;
}

void Read3dsObjects(const uint8_t* data, uint32_t size, Vec3f* vertexOut, Triangle* triangleOut) {
    WalkResult result;
    Walk3ds(data, size, WalkOutput{vertexOut, triangleOut}, &result);
}
