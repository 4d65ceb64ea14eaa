// The evaluator of parsed calculations: walks the tree in an environment, keeps
// the Let variables in scope, answers the Get ( … ) queries from the environment
// and calls registered functions through the host's registration table.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "Ast.h"
#include "Values.h"

namespace fmsim::calc {

class Evaluator {
public:
    explicit Evaluator(const fmx::ExprEnv& env) : env_(env) {}

    // The value of a node; fails with a CalcFailure.
    Val Eval(const Node& node);
    // The value of argument `i` of a call node.
    Val Arg(const Node& call, size_t i) { return Eval(*call.kids[i]); }
    size_t ArgCount(const Node& call) const { return call.kids.size(); }

    // The last non-zero code that a registered function answered, 0 when none did.
    int16_t LastCode() const { return lastCode_; }

private:
    Val Chain(const Node& node);
    Val LetValue(const Node& node);
    Val Query(const std::u16string& name);
    Val CallRegistered(const Node& node);

    const fmx::ExprEnv& env_;
    // Let variables, innermost last; a deque, which grows without copying the values it holds
    // (a vector would copy them, as an exact number's move may allocate and so may throw).
    std::deque<std::pair<std::u16string, Val>> scope_;
    int16_t lastCode_ = 0;
};

// Operators, shared with the built-in functions.
Val Add(const Val& a, const Val& b, bool subtract);
Val Multiply(const Val& a, const Val& b);
Val Divide(const Val& a, const Val& b);
Val Power(const Val& a, const Val& b);
// Fails with "out of range" when a text grows past what the engine keeps.
void CheckTextSize(size_t units);

}  // namespace fmsim::calc
