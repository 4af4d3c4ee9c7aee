// The mesh operations in their plain search forms (linear searches, quadratic time): the results the
// linear-time operations must reproduce bit for bit. Shared by the tests and the benchmarks.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/VectorMath.h"
#include "scene/Mesh.h"

namespace plain {

struct TriangulationInput {
    const Vec3f* viewVertices;
    const Vec3f* viewVertexNormals;
    const Triangle* triangles;
    uint32_t vertexCount, triangleCount;
    float area[2][2];
    bool facingOnly;
    Matrix3 rotation;
};

// Splits the selected triangles, finding each edge's midpoint by a search of all midpoints made so far.
inline void Triangulate(const TriangulationInput& in, std::vector<Vec3f>* vertices, std::vector<Triangle>* triangles) {
    struct Entry { uint16_t a, b, m; };
    std::vector<Vec3f> p(in.viewVertices, in.viewVertices + in.vertexCount);
    std::vector<Entry> table;
    triangles->clear();
    auto passes = [&](uint16_t k) {
        const bool facing = !in.facingOnly || std::signbit(in.viewVertexNormals[k].z);
        const Vec3f& q = p[k];
        return facing && (q.x >= in.area[0][0]) != (q.x >= in.area[1][0]) &&
               (q.y >= in.area[0][1]) != (q.y >= in.area[1][1]);
    };
    auto midpoint = [&](uint16_t a, uint16_t b) {
        for (const Entry& e : table)
            if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) return e.m;
        const Vec3f pa = p[a], pb = p[b];
        p.push_back({(pb.x - pa.x) / 2 + pa.x, (pb.y - pa.y) / 2 + pa.y, (pb.z - pa.z) / 2 + pa.z});
        table.push_back({a, b, uint16_t(p.size() - 1)});
        return uint16_t(p.size() - 1);
    };
    for (uint32_t t = 0; t < in.triangleCount; ++t) {
        const Triangle& tri = in.triangles[t];
        if (!passes(tri.i0) && !passes(tri.i1) && !passes(tri.i2)) {
            triangles->push_back(tri);
            continue;
        }
        const uint16_t m01 = midpoint(tri.i0, tri.i1), m12 = midpoint(tri.i1, tri.i2), m20 = midpoint(tri.i0, tri.i2);
        triangles->insert(triangles->end(), {{m20, tri.i0, m01}, {m12, m01, tri.i1}, {m20, m01, m12}, {m12, tri.i2, m20}});
    }
    const Matrix3 inverse = InvertMatrix3(in.rotation);
    vertices->resize(p.size());
    TransformPoints(p.data(), vertices->data(), int(p.size()), inverse);
}

// Displacement as a plain loop over the vertices: the texel under each vertex (its coordinates taken
// as unsigned 16-bit values, limited to the last column and row), unless the skip colour or facing
// away with facingOnly, pushes the vertex along its normal by (blue + green + red) / divisor.
inline void Displace(Vec3f* vertices, const Vec3f* normals, const TexCoord* texCoords, const Vec3f* viewNormals,
                     uint32_t vertexCount, const uint32_t* texture, int32_t divisor, uint32_t skipColour,
                     bool facingOnly) {
    for (uint32_t k = 0; k < vertexCount; ++k) {
        const uint32_t u = uint16_t(texCoords[k].u), v = uint16_t(texCoords[k].v);
        const uint32_t texel = texture[(v < 511 ? v : 511) * 512 + (u < 511 ? u : 511)];
        if ((texel & 0x00FFFFFF) == skipColour) continue;
        if (facingOnly && !std::signbit(viewNormals[k].z)) continue;
        const float d = float(int((texel & 0xFF) + (texel >> 8 & 0xFF) + (texel >> 16 & 0xFF))) / float(divisor);
        vertices[k] = {vertices[k].x + d * normals[k].x, vertices[k].y + d * normals[k].y, vertices[k].z + d * normals[k].z};
    }
}

// Merges each kept earlier vertex in the box of a later one, redirecting its corners, then renumbers.
inline void RemoveRedundantVertices(std::vector<Vec3f>* vertices, std::vector<Triangle>* triangles, float epsilon) {
    const uint32_t n = uint32_t(vertices->size());
    std::vector<uint16_t*> corners;
    for (Triangle& t : *triangles) corners.insert(corners.end(), {&t.i0, &t.i1, &t.i2});
    std::vector<bool> kept(n, false);
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3f p = (*vertices)[i];
        for (uint32_t j = 0; j < i; ++j) {
            if (!kept[j]) continue;
            const Vec3f q = (*vertices)[j];
            if (p.x - epsilon < q.x && q.x <= p.x + epsilon && p.y - epsilon < q.y && q.y <= p.y + epsilon &&
                p.z - epsilon < q.z && q.z <= p.z + epsilon) {
                kept[j] = false;
                for (uint16_t* c : corners)
                    if (*c == j) *c = uint16_t(i);
            }
        }
        kept[i] = true;
    }
    std::vector<bool> renumbered(corners.size(), false);
    std::vector<Vec3f> compact;
    for (uint32_t v = 0; v < n; ++v) {
        if (!kept[v]) continue;
        const uint16_t newIndex = uint16_t(compact.size());
        compact.push_back((*vertices)[v]);
        for (size_t c = 0; c < corners.size(); ++c)
            if (!renumbered[c] && *corners[c] == v) {
                *corners[c] = newIndex;
                renumbered[c] = true;
            }
    }
    *vertices = compact;
}

// Lists the vertices some corner holds, then replaces each listed old index by its place in the list.
inline uint32_t RemoveUnusedVertices(Triangle* triangles, Vec3f* vertices, uint32_t triangleCount, uint32_t vertexCount) {
    struct Entry { Vec3f position; uint32_t oldIndex; };
    std::vector<Entry> list;
    for (uint32_t v = 0; v < vertexCount; ++v)
        for (uint32_t t = 0; t < triangleCount; ++t)
            if (triangles[t].i0 == v || triangles[t].i1 == v || triangles[t].i2 == v) {
                list.push_back({vertices[v], v});
                break;
            }
    for (uint32_t k = 0; k < list.size(); ++k)
        for (uint32_t t = 0; t < triangleCount; ++t)
            for (uint16_t* c : {&triangles[t].i0, &triangles[t].i1, &triangles[t].i2})
                if (*c == list[k].oldIndex) *c = uint16_t(k);
    for (uint32_t k = 0; k < list.size(); ++k) vertices[k] = list[k].position;
    return uint32_t(list.size());
}

}  // namespace plain
