// Fault injection of the SDK stand-in: every public C function is counted on entry,
// and the Nth counted call from a chosen point can be made to fail, once or from
// then on, with a chosen code. The stand-in's own code and the host never go
// through the public functions, so only a plug-in's calls are counted.
#include <atomic>

#include "FMWrapper/FMSim.h"
#include "Sim.h"

namespace fmsim {
namespace {

std::atomic<uint64_t> callCount{0};
std::atomic<uint64_t> faultsFired{0};
std::atomic<uint64_t> faultAt{0};      // the call number that fails first; 0: none armed
std::atomic<uint32_t> faultCode{0};
std::atomic<bool> faultPersistent{false};

}  // namespace

namespace detail {

std::atomic<int64_t> liveObjects{0};

bool Enter(fmx::SdkError* err) {
    uint64_t n = callCount.fetch_add(1, std::memory_order_relaxed) + 1;
    uint64_t at = faultAt.load(std::memory_order_relaxed);
    if (at != 0 && (n == at || (n > at && faultPersistent.load(std::memory_order_relaxed)))) {
        faultsFired.fetch_add(1, std::memory_order_relaxed);
        uint32_t code = faultCode.load(std::memory_order_relaxed);
        if (!faultPersistent.load(std::memory_order_relaxed)) faultAt.store(0, std::memory_order_relaxed);
        if (err) err->code = code;
        return false;
    }
    if (err) err->code = 0;
    return true;
}

}  // namespace detail

void FailCall(uint64_t nth, uint32_t code, bool persistent) {
    if (nth == 0) {
        faultAt.store(0);
        return;
    }
    faultCode.store(code);
    faultPersistent.store(persistent);
    faultAt.store(callCount.load() + nth);
}

void ClearFaults() {
    faultAt.store(0);
    faultPersistent.store(false);
    faultsFired.store(0);
}

uint64_t CallCount() { return callCount.load(); }
void ResetCallCount() {
    // An armed fault keeps its distance from now.
    uint64_t at = faultAt.load();
    uint64_t now = callCount.exchange(0);
    if (at != 0) faultAt.store(at > now ? at - now : 1);
}
uint64_t FaultsFired() { return faultsFired.load(); }

}  // namespace fmsim
