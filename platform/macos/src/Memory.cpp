// The Carbon memory manager's blocks (NewPtr, DisposePtr) on malloc, with a live
// count and a failure control; critical sections as a nesting count, since the
// system runs on one thread.
#include <atomic>
#include <cstdlib>

#include "Carbon/Carbon.h"
#include "MacSim.h"

namespace {

std::atomic<uint64_t> livePtrs{0};
std::atomic<uint64_t> newPtrCalls{0};
std::atomic<uint64_t> failPtrAt{0};  // the NewPtr call number that fails first; 0: none
std::atomic<bool> failPtrPersistent{false};
std::atomic<int> criticalDepth{0};
std::atomic<int> deepestCritical{0};

}  // namespace

CARBON_API Ptr NewPtr(Size byteCount) {
    uint64_t n = ++newPtrCalls;
    uint64_t at = failPtrAt.load();
    if (at != 0 && (n == at || (n > at && failPtrPersistent.load()))) {
        if (!failPtrPersistent.load()) failPtrAt.store(0);
        return nullptr;
    }
    if (byteCount < 0) return nullptr;
    Ptr p = static_cast<Ptr>(std::malloc(byteCount == 0 ? 1 : static_cast<size_t>(byteCount)));
    if (p) ++livePtrs;
    return p;
}

CARBON_API void DisposePtr(Ptr p) {
    if (!p) return;
    --livePtrs;
    std::free(p);
}

CARBON_API OSErr ThreadBeginCritical(void) {
    int depth = ++criticalDepth;
    int deepest = deepestCritical.load();
    while (depth > deepest && !deepestCritical.compare_exchange_weak(deepest, depth)) {
    }
    return noErr;
}

CARBON_API OSErr ThreadEndCritical(void) {
    int depth = criticalDepth.load();
    while (depth > 0 && !criticalDepth.compare_exchange_weak(depth, depth - 1)) {
    }
    return depth > 0 ? noErr : paramErr;
}

namespace macsim {

void FailNewPtr(uint64_t nth, bool persistent) {
    failPtrPersistent.store(persistent);
    failPtrAt.store(nth == 0 ? 0 : newPtrCalls.load() + nth);
}

uint64_t LivePtrs() { return livePtrs.load(); }

int CriticalDepth() { return criticalDepth.load(); }
int DeepestCriticalDepth() { return deepestCritical.load(); }

}  // namespace macsim
