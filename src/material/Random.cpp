// The one pseudo-random generator shared by the bump map, the lights and the profile editor.
#include "material/Material.h"

#include <x86intrin.h>

// Every step is 16-bit word arithmetic, so sequences repeat exactly from a given seed.
int32_t RandomInRange(int lo, int hi) {
    uint16_t s = uint16_t(gMaterial.randomSeed + 0x9248);
    s = uint16_t((s >> 3) | (s << 13));
    gMaterial.randomSeed = s;
    const uint32_t range = uint16_t(hi - lo);
    const uint16_t offset = uint16_t((range * s) >> 16);
    return int16_t(uint16_t(lo + offset));
}

void SeedRandomFromClock() {
    gMaterial.randomSeed =
        gMaterial.fixedClockSeed ? gMaterial.clockSeed : uint16_t(__rdtsc());  // free-running processor clock
}
