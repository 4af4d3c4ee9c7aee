// The render workers of a frame: a pool of threads started once and woken for every frame.
//
// Starting and joining threads every frame costs more than a whole small frame, so the threads stay
// and sleep between frames. A frame publishes its entry, wakes the workers it needs and waits until every worker it asked for has returned: the same "run entry(k)
// for every k and join" as starting threads, without the start.
#include "pipeline/Pipeline.h"

#include <pthread.h>
#include <sched.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

FrameTimes gFrameTimes;

namespace {
int gRenderThreads = -1;
}

void SetRenderThreads(int threads) { gRenderThreads = threads; }
int RenderThreadsSetting() { return gRenderThreads; }

int RenderThreadsFor(WorkerLayout layout) {
    int n = gRenderThreads;
    if (n < 0) n = WorkerCount(layout);
    else if (n == 0) n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, kMaxRenderWorkers);
}

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

constexpr int kPoolSize = kMaxRenderWorkers;

// Each worker sleeps on its own ticket; a frame wakes only the workers it uses, so a worker never
// reads the entry of a round it is not part of.
struct alignas(64) WorkerSlot {
    std::atomic<uint32_t> ticket{0};
};

struct WorkerPool {
    std::mutex startLock;                 // one frame at a time uses the pool
    std::thread threads[kPoolSize];
    WorkerSlot slots[kPoolSize];
    int started = 0;
    void (*entry)(int) = nullptr;         // written before the tickets, read after them
    std::atomic<int> pending{0};
    std::atomic<bool> quit{false};

    ~WorkerPool() {
        quit.store(true);
        for (int k = 0; k < started; ++k) {
            slots[k].ticket.fetch_add(1);
            slots[k].ticket.notify_one();
        }
        for (int k = 0; k < started; ++k) threads[k].join();
    }
};

WorkerPool gPool;

void WorkerLoop(int k) {
    std::atomic<uint32_t>& ticket = gPool.slots[k].ticket;
    uint32_t seen = 0;
    for (;;) {
        ticket.wait(seen);
        seen = ticket.load();
        if (gPool.quit.load()) return;
        const int64_t start = SteadyNanoseconds();
        gPool.entry(k);
        gFrameTimes.worker[k] = SteadyNanoseconds() - start;
        if (gPool.pending.fetch_sub(1) == 1) gPool.pending.notify_all();
    }
}

// Affinity mask k + 1 (bit i = processor i), the layout the frame was first written for, is only a
// hint, and on a machine with more processors it puts three of four quadrant workers on two of them;
// the workers are therefore left to the scheduler unless LUMENAR_PIN asks for the masks. A mask
// naming no existing processor is left alone.
void PinWorker(std::thread& thread, int k) {
    if (!std::getenv("LUMENAR_PIN")) return;
    const int processors = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    const unsigned mask = unsigned(k + 1);
    bool any = false;
    for (int i = 0; i < 32 && i < processors; ++i)
        if (mask & (1u << i)) { CPU_SET(i, &set); any = true; }
    if (any) pthread_setaffinity_np(thread.native_handle(), sizeof(set), &set);
}

}  // namespace

void RunRenderWorkers(int n, void (*entry)(int)) {
    if (n > kPoolSize) n = kPoolSize;
    if (n <= 0) return;
    std::lock_guard<std::mutex> hold(gPool.startLock);
    while (gPool.started < n) {
        const int k = gPool.started;
        gPool.threads[k] = std::thread(WorkerLoop, k);
        PinWorker(gPool.threads[k], k);
        ++gPool.started;
    }
    gPool.entry = entry;
    gFrameTimes.workers = n;
    gPool.pending.store(n);
    for (int k = 0; k < n; ++k) {
        gPool.slots[k].ticket.fetch_add(1);
        gPool.slots[k].ticket.notify_one();
    }
    for (int left = gPool.pending.load(); left != 0; left = gPool.pending.load()) gPool.pending.wait(left);
}
