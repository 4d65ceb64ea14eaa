// Bounds on recursion while a calculation is parsed and evaluated: a nesting depth
// that the language allows, and a reserve of the thread's stack that recursion
// (including evaluations that plug-in functions start from inside a calculation)
// never eats into. Either one exceeded fails the calculation instead of the process.
#pragma once

#include "CalcErrors.h"

namespace fmsim::calc {

// Fails the calculation when the current thread's stack is nearly used up.
void CheckStack();

// Counts one level of nesting for as long as it lives.
class DepthGuard {
public:
    explicit DepthGuard(int& depth);
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

}  // namespace fmsim::calc
