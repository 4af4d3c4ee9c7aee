// lumenar-mesh-reader KIND: reads a mesh file of that kind (obj, ply, stl, off, gltf, glb, dae) from
// standard input through Assimp and writes its triangles' corners to standard output. lumenar starts
// it for every imported file, so that whatever the file makes the library do ends this process alone.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "io/ObjectFiles.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 1;
        if (n == 0) break;
        if (bytes.size() + size_t(n) > UINT32_MAX) return 1;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    RunMeshReader(1, bytes.data(), bytes.size(), argv[1]);
}
