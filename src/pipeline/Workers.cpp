// The render workers of a frame: a pool of threads started once and woken for every frame.
//
// Starting and joining threads every frame costs more than a whole small frame, so the threads stay
// and sleep between frames. A frame publishes its entry, wakes the workers it needs, runs entry(0)
// itself and waits until every worker it asked for has returned: the same "run entry(k) for every
// k and join" as starting threads, without the start.
#include "pipeline/Pipeline.h"

#include <pthread.h>
#include <sched.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <emmintrin.h>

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

// A worker that has just finished keeps looking for the next round this long before it sleeps,
// and so does the frame thread waiting for the last worker: frames drawn one after another then
// start and end without a system call or a sleeping thread's wake-up on either side. A frame that
// follows a pause finds the workers asleep and wakes them as before. Only rounds on at most half
// the processors spin: spinning threads on every processor take the processors away from the
// threads that still draw, and from everything else the machine runs.
constexpr int64_t kSpinNanoseconds = 100000;
std::atomic<int64_t> gSpinNanoseconds{0};   // this round's spin time, set before its tickets

// Spins until ready() or the spin time is over; true if ready.
template <class Ready>
bool SpinUntil(const Ready& ready) {
    const int64_t start = SteadyNanoseconds(), spin = gSpinNanoseconds.load(std::memory_order_relaxed);
    for (int i = 1;; ++i) {
        if (ready()) return true;
        if ((i & 63) == 0 && SteadyNanoseconds() - start > spin) return false;
        _mm_pause();
    }
}

// A word one thread waits on and another changes. The waiter says it sleeps before it looks at
// the word a last time and the changer looks whether it sleeps after the change (both in the one
// total order of sequentially consistent operations), so either the waiter sees the change or the
// changer sees the sleeper and wakes it; a waiter still spinning costs the changer no system call.
struct alignas(64) WaitWord {
    std::atomic<uint32_t> value{0};
    std::atomic<bool> sleeping{false};

    void WaitWhile(uint32_t old) {
        if (SpinUntil([&] { return value.load(std::memory_order_acquire) != old; })) return;
        sleeping.store(true);
        while (value.load() == old) value.wait(old);
        sleeping.store(false);
    }
    void Wake() {
        if (sleeping.load()) value.notify_all();
    }
};

// Each worker sleeps on its own ticket; a frame wakes only the workers it uses, so a worker never
// reads the entry of a round it is not part of. Index 0 of a round is the frame thread itself,
// which draws its share instead of sleeping until the workers are done.
struct WorkerPool {
    std::mutex startLock;                 // one frame at a time uses the pool
    std::thread threads[kPoolSize];       // worker k in threads[k], k >= 1
    WaitWord tickets[kPoolSize];
    WaitWord pending;                     // workers of the round not yet returned
    int started = 1;                      // threads[1 .. started-1] run
    void (*entry)(int) = nullptr;         // written before the tickets, read after them
    std::atomic<bool> quit{false};

    ~WorkerPool() {
        quit.store(true);
        for (int k = 1; k < started; ++k) {
            tickets[k].value.fetch_add(1);
            tickets[k].value.notify_all();
        }
        for (int k = 1; k < started; ++k) threads[k].join();
    }
};

WorkerPool gPool;

void RunEntry(int k) {
    const int64_t start = SteadyNanoseconds();
    gPool.entry(k);
    gFrameTimes.worker[k] = SteadyNanoseconds() - start;
}

void WorkerLoop(int k) {
    WaitWord& ticket = gPool.tickets[k];
    uint32_t seen = 0;
    for (;;) {
        ticket.WaitWhile(seen);
        seen = ticket.value.load();
        if (gPool.quit.load()) return;
        RunEntry(k);
        if (gPool.pending.value.fetch_sub(1) == 1) gPool.pending.Wake();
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
    gSpinNanoseconds.store(2 * n <= int(std::thread::hardware_concurrency()) ? kSpinNanoseconds : 0,
                           std::memory_order_relaxed);
    gPool.pending.value.store(uint32_t(n - 1));
    for (int k = 1; k < n; ++k) {
        gPool.tickets[k].value.fetch_add(1);
        gPool.tickets[k].Wake();
    }
    // The frame thread's share, with its own floating-point control word kept: the entries set
    // what they need of it.
    const unsigned controlWord = _mm_getcsr();
    RunEntry(0);
    _mm_setcsr(controlWord);
    for (uint32_t left = gPool.pending.value.load(); left != 0; left = gPool.pending.value.load())
        gPool.pending.WaitWhile(left);
}
