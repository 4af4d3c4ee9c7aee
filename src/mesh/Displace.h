// Displacement: moves every vertex along its normal by the brightness of the texel under it.
#pragma once
#include <cstdint>

// For each vertex, reads the texture at its texture coordinate (u and v limited to 0..511, so
// coordinates off the image, as after a vertex drag, read its edge) and, unless the texel's colour
// is skipColour or ("t&d wh|pos" at "posi") the vertex faces away from the viewer in the last
// frame, adds (blue + green + red) / divisor times its vertex normal to its position, in single
// precision. All vertices use the normals from before the call; PrepareMesh is left to the caller.
void Displace(int32_t divisor, uint32_t skipColour);
