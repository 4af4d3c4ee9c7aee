// Displacement of the vertices along their normals by the texture brightness.
#include "mesh/Displace.h"

#include <algorithm>
#include <cmath>

#include "material/Material.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"

void Displace(int32_t divisor, uint32_t skipColour) {
    if (!gMesh.vertices || !gMesh.vertexNormals || !gMesh.texCoords) return;
    const bool facingOnly = ButtonState(Button::WholeOrPositive) == WholeOrPositive::Positive;
    if (facingOnly && !gMesh.viewVertexNormals) return;   // no frame has said which vertices face the viewer
    const float divisorF = float(divisor);
    for (uint32_t k = 0; k < gMesh.vertexCount; ++k) {
        // A vertex at the fitted limit of 1 gets 256 + 256 = 512 from a planar mapping, one past
        // the image, so this lands on 511.
        const int u = std::clamp<int>(gMesh.texCoords[k].u, 0, kImageMask);
        const int v = std::clamp<int>(gMesh.texCoords[k].v, 0, kImageMask);
        const uint32_t texel = gMaterial.textureImage[v * kImageSize + u];
        // The mask drops the top byte of the texel only; a skipColour with any of those bits set
        // matches nothing.
        if ((texel & 0x00FFFFFF) == skipColour) continue;
        // Negative z points to the viewer; the sign bit also lets -0.0 through, while +0.0 is
        // skipped.
        if (facingOnly && !std::signbit(gMesh.viewVertexNormals[k].z)) continue;
        const int brightness = int(texel & 0xFF) + int(texel >> 8 & 0xFF) + int(texel >> 16 & 0xFF);
        // Float division keeps the fraction: brightness 300 over divisor 1000 moves the vertex
        // 0.3, where integers would give 0.
        const float d = float(brightness) / divisorF;
        const Vec3f& n = gMesh.vertexNormals[k];
        Vec3f& p = gMesh.vertices[k];
        p.x += d * n.x;
        p.y += d * n.y;
        p.z += d * n.z;
    }
}
