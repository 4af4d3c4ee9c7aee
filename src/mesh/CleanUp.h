// Vertex clean-up: merging vertices that lie within a tolerance of each other.
#pragma once

// Merges close vertices of the mesh: for each vertex i in index order, every earlier vertex still
// kept whose position q satisfies p - epsilon < q <= p + epsilon on all three axes (p the position
// of i) is merged into i, so the last of a cluster survives and merges chain. Triangles are
// renumbered (none removed), vertices compacted in index order, vertexCount set. No reallocation.
void RemoveRedundantVertices(float epsilon);
