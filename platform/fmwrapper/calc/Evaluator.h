// The evaluator of parsed calculations: walks the tree in an environment, keeps
// the Let variables in scope, answers the Get ( … ) queries from the environment
// and calls registered functions through the host's registration table.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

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
    // The value of a node without a copy where the tree or the Let scope already holds it (a
    // constant, a variable); any other node is evaluated into `scratch`. The reference stays
    // good while the scope lasts, also across further evaluation.
    const Val& Ref(const Node& node, Val& scratch);
    const Val& ArgRef(const Node& call, size_t i, Val& scratch) { return Ref(*call.kids[i], scratch); }
    // The text of a node's value: copied from a held value, taken over from a computed one.
    std::u16string TextOfNode(const Node& node);
    std::u16string TextArg(const Node& call, size_t i) { return TextOfNode(*call.kids[i]); }
    size_t ArgCount(const Node& call) const { return call.kids.size(); }

    // The last non-zero code that a registered function answered, 0 when none did.
    int16_t LastCode() const { return lastCode_; }

private:
    Val Chain(const Node& node);
    Val LetValue(const Node& node);
    Val Query(const std::u16string& name);
    Val CallRegistered(const Node& node);

    const fmx::ExprEnv& env_;
    // Let variables, innermost last; a deque, so that references to them outlive later bindings.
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
