// The render workers of a frame: started, pinned to processors and joined by the frame driver.
#include "pipeline/Pipeline.h"

#include <pthread.h>
#include <sched.h>
#include <cstdlib>
#include <thread>

void RunRenderWorkers(int n, void (*entry)(int)) {
    std::thread workers[4];
    if (n > 4) n = 4;
    const int processors = int(std::thread::hardware_concurrency());
    for (int k = 0; k < n; ++k) {
        workers[k] = std::thread(entry, k);
        // Worker k is pinned to processor k (mask 1 << k, bit i = processor i), a performance hint.
        // For two workers this is mask k + 1; for four, mask k + 1 would share processors 0 and 1
        // among workers 0, 1 and 2, and the frame would wait half as long again for its quadrants.
        // A mask naming no existing processor is left alone, and LUMENAR_NO_PIN turns pinning off.
        // Raising the priority needs privileges on Linux, so it is not attempted.
        cpu_set_t set;
        CPU_ZERO(&set);
        const unsigned mask = 1u << k;
        bool any = false;
        for (int i = 0; i < 32 && i < processors; ++i)
            if (mask & (1u << i)) { CPU_SET(i, &set); any = true; }
        if (any && !std::getenv("LUMENAR_NO_PIN")) pthread_setaffinity_np(workers[k].native_handle(), sizeof(set), &set);
    }
    for (int k = 0; k < n; ++k) workers[k].join();
}
