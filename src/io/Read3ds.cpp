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

// Both passes: counts every object and, when the destinations are given, copies vertices and
// faces. Returns false for a buffer that is not a 3DS file.
bool Walk3ds(const uint8_t* data, uint32_t size, Vec3f* vertexOut, Triangle* triangleOut, WalkResult* result) {
    *result = WalkResult{0, 0, 0};
    ChunkWalk walk{};
    walk.in = ByteCursor{data, size, false};
    if (size < kChunkHeaderBytes) return false;
    if (ReadU16(&walk.in, 0) != kMainChunk || ReadU32(&walk.in, 2) != size) return false;
    const uint32_t end = size;
    walk.ends[0] = end;
    walk.depth = 1;
    walk.pos = kChunkHeaderBytes;

    if (FindChunk(&walk, kEditorChunk, end)) {
        EnterChunk(&walk, kChunkHeaderBytes);
        while (FindChunk(&walk, kObjectChunk, end)) {
            const uint32_t objectEnd = walk.pos + walk.chunkLength;
            EnterChunk(&walk, kChunkHeaderBytes);
            const void* nul = std::memchr(data + walk.pos, 0, objectEnd - walk.pos);
            if (!nul) { walk.bad = true; break; }
            walk.pos = uint32_t(static_cast<const uint8_t*>(nul) - data) + 1;

            // The search for the mesh and its lists stays inside the object, so that an object
            // without a mesh (a light, a camera) does not hide the objects after it.
            const uint32_t base = result->vertexTotal;
            if (FindChunk(&walk, kMeshChunk, objectEnd)) {
                EnterChunk(&walk, kChunkHeaderBytes);
                if (FindChunk(&walk, kVertexListChunk, objectEnd)) {
                    const uint32_t listLength = walk.chunkLength;
                    const uint32_t n = ReadU16(&walk.in, walk.pos + kChunkHeaderBytes);
                    if (listLength < kListHeaderBytes || n > (listLength - kListHeaderBytes) / kVertexRecordBytes) {
                        walk.bad = true;
                        break;
                    }
                    if (base + n > kMaxFileTotal) { walk.bad = true; break; }
                    const uint32_t records = walk.pos + kListHeaderBytes;
                    if (vertexOut) {
                        for (uint32_t i = 0; i < n; ++i) {
                            const uint32_t at = records + i * kVertexRecordBytes;
                            vertexOut[base + i] = Vec3f{ReadF32(&walk.in, at), ReadF32(&walk.in, at + 4),
                                                        ReadF32(&walk.in, at + 8)};
                        }
                    }
                    result->vertexTotal = base + n;
                    // The walk goes on right after the last vertex record.
                    EnterChunk(&walk, kListHeaderBytes + n * kVertexRecordBytes);

                    if (FindChunk(&walk, kFaceListChunk, objectEnd)) {
                        const uint32_t faceListLength = walk.chunkLength;
                        const uint32_t m = ReadU16(&walk.in, walk.pos + kChunkHeaderBytes);
                        if (faceListLength < kListHeaderBytes ||
                            m > (faceListLength - kListHeaderBytes) / kFaceRecordBytes) {
                            walk.bad = true;
                            break;
                        }
                        if (result->faceTotal + m > kMaxFileTotal) { walk.bad = true; break; }
                        const uint32_t faceRecords = walk.pos + kListHeaderBytes;
                        for (uint32_t i = 0; i < m; ++i) {
                            const uint32_t at = faceRecords + i * kFaceRecordBytes;
                            const uint32_t a = ReadU16(&walk.in, at) + base;
                            const uint32_t b = ReadU16(&walk.in, at + 2) + base;
                            const uint32_t c = ReadU16(&walk.in, at + 4) + base;
                            uint32_t top = a > b ? a : b;
                            if (c > top) top = c;
                            if (top + 1 > result->cornerLimit) result->cornerLimit = top + 1;
                            if (triangleOut) {
                                triangleOut[result->faceTotal + i] = Triangle{uint16_t(a), uint16_t(b), uint16_t(c)};
                            }
                        }
                        result->faceTotal += m;
                    }
                }
            }
            if (walk.bad || walk.stopped) break;
            // Whatever else the object holds (face list sub-chunks, mapping, local axes) is
            // not read; the next object is searched for after this one.
            walk.pos = objectEnd;
        }
    }
    if (walk.bad || walk.in.overrun) return false;
    return result->cornerLimit <= result->vertexTotal;
}

}  // namespace

bool Count3dsObjects(const uint8_t* data, uint32_t size, uint32_t* vertexTotal, uint32_t* faceTotal) {
    WalkResult result;
    const bool ok = Walk3ds(data, size, nullptr, nullptr, &result);
    *vertexTotal = ok ? result.vertexTotal : 0;
    *faceTotal = ok ? result.faceTotal : 0;
    return ok;
}

void Read3dsObjects(const uint8_t* data, uint32_t size, Vec3f* vertexOut, Triangle* triangleOut) {
    WalkResult result;
    Walk3ds(data, size, vertexOut, triangleOut, &result);
}
