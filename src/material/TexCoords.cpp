// Texture coordinates of every vertex from its position, by the "tex. mapp." projection.
#include "material/Material.h"
#include "scene/ControlTable.h"
#include "scene/Mesh.h"
#include <cmath>
#include <emmintrin.h>

namespace {

constexpr float kHalfImage = 256.0f;
constexpr double kPi = 3.14159265358979323846;

// Round to nearest, halves to even, wrapped to 16 bits. A non-number or an out-of-range value
// (the entry after the last vertex may read a marker word) converts to the processor's integer
// indefinite and wraps to a defined 16-bit value instead of being undefined.
int16_t RoundToTexel(float value) { return int16_t(RoundNearest(value)); }
int16_t RoundToTexel(double value) { return int16_t(_mm_cvtsd_si32(_mm_set_sd(value))); }

int16_t Planar(float coordinate) { return RoundToTexel(kHalfImage + kHalfImage * coordinate); }

}  // namespace

void GenerateTextureCoordinates() {
    const Vec3f* vertices = gMesh.vertices;
    TexCoord* texCoords = gMesh.texCoords;
    if (!vertices || !texCoords) return;
    // One entry past the last vertex is written too; it reads the vertex array's spare bytes.
    const int count = int(gMesh.vertexCount) + 1;
    const int mapping = ButtonState(Button::TexMapping);
    for (int i = 0; i < count; ++i) {
        const Vec3f p = vertices[i];
        TexCoord& tc = texCoords[i];
        switch (mapping) {
        case TexMapping::PlaneXY:
            tc.u = Planar(p.x);
            tc.v = Planar(p.y);
            break;
        case TexMapping::PlaneXZ:
            tc.u = Planar(p.y);
            tc.v = Planar(p.z);
            break;
        case TexMapping::PlaneYZ:
            tc.u = Planar(p.z);
            tc.v = Planar(p.y);
            break;
        default: {
            // Angle about y from +z towards +x, and elevation above the x-z plane. Double
            // evaluation keeps the axis points exact (-z gives 384, +y 384, -y 128).
            const double x = p.x, y = p.y, z = p.z;
            const double around = std::atan2(x, z);
            const double elevation = std::atan2(y, std::sqrt(x * x + z * z));
            tc.u = RoundToTexel(256.0 + 256.0 * around / (2.0 * kPi));
            tc.v = RoundToTexel(256.0 + 256.0 * elevation / kPi);
            break;
        }
        }
    }
}
