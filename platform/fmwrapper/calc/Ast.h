// The parsed form of a calculation: a tree of nodes that the evaluator walks.
// Operators of one precedence level form one chain node, so that a long run of
// `&` or `+` is a loop for the evaluator rather than a deep tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CalcValue.h"
#include "Lexer.h"

namespace fmsim::calc {

struct Builtin;
struct Node;
using NodePtr = std::unique_ptr<Node>;

enum class NodeKind : uint8_t {
    Const,   // `value`
    Var,     // a Let variable: `name` (folded)
    Call,    // a built-in function: `builtin`, arguments in `kids`
    Plugin,  // a registered function: `name` as written, arguments in `kids`
    Let,     // bindings `names` (folded) with their expressions in `kids`, the result last
    Get,     // a Get ( … ) query: `name` folded
    Chain,   // operands in `kids`, `ops` between them, all of precedence `level`
    Neg,     // unary minus of `kids[0]`
    Not,     // logical not of `kids[0]`
    Pair,    // `[ search ; replacement ]` of Substitute: `kids[0]`, `kids[1]`
};

// Precedence levels of binary operators, loosest first.
enum Level : uint8_t { kOrLevel, kAndLevel, kCompareLevel, kConcatLevel, kAddLevel, kMulLevel, kPowLevel, kLevels };

struct Node {
    NodeKind kind = NodeKind::Const;
    Val value;
    std::u16string name;
    const Builtin* builtin = nullptr;
    std::vector<NodePtr> kids;
    std::vector<Tok> ops;  // Chain: the operator before kids[i + 1]
    std::vector<std::u16string> names;
    Level level = kOrLevel;
};

}  // namespace fmsim::calc
