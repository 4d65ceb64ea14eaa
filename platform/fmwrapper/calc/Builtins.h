// The built-in functions of the host calculation language, looked up by name
// (case-insensitive). Each receives its call node and evaluates the arguments it
// needs itself, so that If, Case and IsEmpty decide what is evaluated.
#pragma once

#include <cstdint>
#include <string>

#include "Ast.h"

namespace fmsim::calc {

class Evaluator;

struct Builtin {
    const char16_t* name;  // lower case
    int16_t minArgs;
    int16_t maxArgs;       // -1: no limit
    Val (*fn)(Evaluator& ev, const Node& call);
    bool pairs = false;    // arguments after the first may be `[ search ; replacement ]` pairs
};

// The built-in of that name (already lower-cased), or null.
const Builtin* FindBuiltin(const std::u16string& lowerName);

// Families, defined in their own files.
const Builtin* TextBuiltins(size_t& count);
const Builtin* ListBuiltins(size_t& count);
const Builtin* NumberBuiltins(size_t& count);
const Builtin* LogicBuiltins(size_t& count);

// Whether `lowerName` is a query that Get ( … ) answers.
bool IsGetQuery(const std::u16string& lowerName);

}  // namespace fmsim::calc
