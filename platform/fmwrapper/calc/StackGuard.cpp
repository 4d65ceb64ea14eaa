// Recursion bounds of the calculation engine.
#include "StackGuard.h"

#include <pthread.h>

#include <cstdint>

#include "Parser.h"

namespace fmsim::calc {

namespace {

// Stack left untouched below the deepest frame the engine allows itself: room for the
// library calls made from there (ICU, GMP, a plug-in's handler) and for sanitizer frames.
constexpr uintptr_t kReserve = 512 * 1024;

// The lowest address this thread's recursion may reach; 0 when it could not be learnt,
// in which case only the nesting depth bounds recursion.
uintptr_t StackFloor() {
    thread_local uintptr_t floor = [] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t(0);
        void* low = nullptr;
        size_t size = 0;
        int rc = pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
        if (rc != 0 || size <= 2 * kReserve) return uintptr_t(0);
        return reinterpret_cast<uintptr_t>(low) + kReserve;
    }();
    return floor;
}

}  // namespace

void CheckStack() {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < StackFloor()) throw CalcFailure{kErrGeneric, true};
}

DepthGuard::DepthGuard(int& depth) : depth_(depth) {
    if (++depth_ > kMaxNesting) {
        --depth_;
        throw CalcFailure{kErrGeneric, true};
    }
    try {
        CheckStack();
    } catch (...) {
        --depth_;
        throw;
    }
}

}  // namespace fmsim::calc
