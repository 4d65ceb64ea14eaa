// TickCount: sixtieths of a second since the system started (CLOCK_BOOTTIME),
// truncated to 32 bits; tests can put a clock of their own in its place.
#include <time.h>

#include <atomic>
#include <mutex>

#include "Carbon/Carbon.h"
#include "MacSim.h"

namespace {

std::mutex clockLock;
std::function<uint32_t()> replacement;  // empty: the system clock
std::atomic<bool> replaced{false};       // lets the idle path skip the lock

UInt32 SystemTicks() {
    struct timespec ts {};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    uint64_t ticks = static_cast<uint64_t>(ts.tv_sec) * 60u + static_cast<uint64_t>(ts.tv_nsec) * 60u / 1000000000u;
    return static_cast<UInt32>(ticks);
}

}  // namespace

CARBON_API UInt32 TickCount(void) {
    if (!replaced.load(std::memory_order_acquire)) return SystemTicks();
    std::function<uint32_t()> clock;
    {
        std::lock_guard<std::mutex> hold(clockLock);
        clock = replacement;
    }
    return clock ? clock() : SystemTicks();
}

namespace macsim {

void SetTickClock(std::function<uint32_t()> clock) {
    std::lock_guard<std::mutex> hold(clockLock);
    replacement = std::move(clock);
    replaced.store(static_cast<bool>(replacement), std::memory_order_release);
}

}  // namespace macsim
