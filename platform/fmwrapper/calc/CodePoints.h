// Texts as sequences of characters (code points) rather than UTF-16 units, for the
// functions that count and cut characters.
#pragma once

#include <string>

#include <unicode/utf16.h>

namespace fmsim::calc {

inline std::u32string ToCodePoints(const std::u16string& s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        UChar32 c;
        U16_NEXT(s.data(), i, s.size(), c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

inline std::u16string FromCodePoints(const std::u32string& s, size_t from = 0, size_t count = std::u32string::npos) {
    std::u16string out;
    size_t end = count == std::u32string::npos || count > s.size() - from ? s.size() : from + count;
    for (size_t i = from; i < end; ++i) {
        char32_t c = s[i];
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

}  // namespace fmsim::calc
