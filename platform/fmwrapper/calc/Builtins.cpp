// Lookup of the built-in functions across their families.
#include "Builtins.h"

namespace fmsim::calc {

const Builtin* FindBuiltin(const std::u16string& lowerName) {
    using Family = std::span<const Builtin> (*)();
    static const Family kFamilies[] = {LogicBuiltins, TextBuiltins, ListBuiltins, NumberBuiltins};
    for (Family family : kFamilies)
        for (const Builtin& b : family())
            if (lowerName == b.name) return &b;
    return nullptr;
}

}  // namespace fmsim::calc
