// Parser of the host calculation language: tokens into a tree, resolving names
// as it goes (Let variables in scope, built-in functions, the functions registered
// at this moment) and checking parameter counts, so that a calculation with an
// unknown name or a wrong count fails whatever branch would run.
#pragma once

#include <string>
#include <vector>

#include "Ast.h"

namespace fmsim::calc {

// Nesting deeper than this (parentheses, calls, prefix operators) fails the calculation.
constexpr int kMaxNesting = 1000;

// The nodes of a parsed tree that its reuse refills or checks: the constant of each text
// token, in token order, and every call of a registered function.
struct ParseRecord {
    std::vector<Node*> texts;
    std::vector<Node*> plugins;
};

// Parses a whole tokenized calculation, noting its texts and registered calls in `record`;
// fails with a CalcFailure carrying the syntax error's code.
NodePtr Parse(const std::vector<Token>& tokens, ParseRecord& record);

// ASCII lower-casing, for keywords and built-in names.
std::u16string AsciiLower(const std::u16string& s);

}  // namespace fmsim::calc
