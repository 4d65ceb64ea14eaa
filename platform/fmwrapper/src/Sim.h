// Private to the SDK stand-in: the entry check that every public C function runs
// first (call counting and fault injection), the live-object count, and the
// registration table's lookups used by the calculation engine's callers.
#pragma once

#include <atomic>
#include <cstdint>

#include "FMWrapper/FMWrapper.h"

namespace fmsim::detail {

// Counts one public call and, when a fault is due, writes its code and answers false:
// the call then does nothing else. Otherwise writes code 0 and answers true.
bool Enter(fmx::SdkError* err);
// Writes a failure code for a call that cannot be done (a missing object, say).
inline void Fail(fmx::SdkError* err, uint32_t code) {
    if (err) err->code = code;
}
constexpr uint32_t kGenericFailure = 2;

extern std::atomic<int64_t> liveObjects;  // host objects made by the constructors and not yet deleted
inline void Made() { liveObjects.fetch_add(1, std::memory_order_relaxed); }
inline void Gone() { liveObjects.fetch_sub(1, std::memory_order_relaxed); }
// Deletes an object that a constructor made; null does nothing.
template <typename T>
void Destroy(T* object) {
    if (!object) return;
    Gone();
    delete object;
}

}  // namespace fmsim::detail

// Starts a public C function: counts it and stops with `fallback` when a fault fires.
#define FMSIM_ENTER(err, fallback)               \
    do {                                         \
        if (!::fmsim::detail::Enter(err)) return fallback; \
    } while (0)
// Stops with `fallback` and a generic failure when `ptr` is null.
#define FMSIM_REQUIRE(ptr, err, fallback)                                   \
    do {                                                                    \
        if (!(ptr)) {                                                       \
            ::fmsim::detail::Fail(err, ::fmsim::detail::kGenericFailure);   \
            return fallback;                                                \
        }                                                                   \
    } while (0)
