// The built-in functions of the host calculation language, looked up by name
// (case-insensitive). Each receives its call node and evaluates the arguments it
// needs itself, so that If, Case and IsEmpty decide what is evaluated.
#pragma once

#include <cstdint>
#include <span>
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
std::span<const Builtin> TextBuiltins();
std::span<const Builtin> ListBuiltins();
std::span<const Builtin> NumberBuiltins();
std::span<const Builtin> LogicBuiltins();

// Whether `lowerName` is a query that Get ( … ) answers.
bool IsGetQuery(const std::u16string& lowerName);

}  // namespace fmsim::calc
