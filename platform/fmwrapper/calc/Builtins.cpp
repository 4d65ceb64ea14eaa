// Lookup of the built-in functions across their families.
#include "Builtins.h"

namespace fmsim::calc {

const Builtin* FindBuiltin(const std::u16string& lowerName) {
    using Family = const Builtin* (*)(size_t&);
    static const Family kFamilies[] = {LogicBuiltins, TextBuiltins, ListBuiltins, NumberBuiltins};
    for (Family family : kFamilies) {
        size_t count = 0;
        const Builtin* table = family(count);
        for (size_t i = 0; i < count; ++i)
            if (lowerName == table[i].name) return &table[i];
    }
    return nullptr;
}

}  // namespace fmsim::calc
