// Surfaces from the profile: the surface of revolution ("r.s."), the pipe and the two combined ("r.sp").
#pragma once
#include <cstdint>
#include "scene/Mesh.h"

constexpr int kRingPoints = 12, kRingsPerBlock = 12;
constexpr int kBlockVertices = kRingPoints * kRingsPerBlock;  // 144
// Every generator run sizes the mesh for these before it writes (enough for all three objects).
constexpr int kProfileVertexCapacity = 360, kProfileTriangleCapacity = 576;

struct ProfileSurfaceState {
    Vec3f blocks[2][kBlockVertices];  // scratch: one block of 12 rings of 12 points per segment
    int segmentVertexCount;           // vertices per segment's run in the mesh, for the segment box
};

extern ProfileSurfaceState gProfileSurface;

void ResetProfileSurfaces();

// The blocks of one segment from gProfile.samples, before the tilt: ring k is the segment's
// samples turned about the axis with step k, or the tube ring around sample k.
void BuildRevolvedBlock(int segment, Vec3f* block);
void BuildTubeBlock(int segment, Vec3f* block);
// Centre of the block's bounding box subtracted, turned by the three tilt angles, centre added.
void TiltBlock(Vec3f* block, const int32_t (&angles)[3]);

// Rebuilds the mesh with the generator of the "cur object" value: "pipe" and "r.sp" their own,
// every other value the "r.s." one. Fresh arrays of the capacity above, the blocks, counts, fit,
// face and vertex normals, texture coordinates and the edge list. Reads gProfile.samples, so the
// profile editor is drawn first.
void RunProfileGenerator(int objectSource);
