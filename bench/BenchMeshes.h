// Meshes the benchmarks make for themselves: 3DS bytes of a unit UV sphere, loaded like a file.
#pragma once
#include <cstdint>
#include <vector>

// A unit sphere with shared poles and no seam duplicates: slices vertices around each of the
// bands - 1 latitude rings, 2 + slices (bands - 1) vertices and 2 slices (bands - 1) triangles,
// counter-clockwise seen from outside. (200, 161) gives the 64,000-triangle sphere.
std::vector<uint8_t> MakeSphere3ds(int slices, int bands);
// 3DS bytes of one object: xyz holds three floats a vertex, tris three vertex numbers a face.
std::vector<uint8_t> Make3dsMesh(const std::vector<float>& xyz, const std::vector<int>& tris);
