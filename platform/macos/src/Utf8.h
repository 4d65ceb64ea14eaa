// Private to the macOS stand-ins: the UTF-8 and UTF-16 conversions that the
// CoreFoundation and Foundation strings share.
#pragma once

#include <unicode/utf16.h>

#include <cstdint>
#include <string>

namespace macsim::detail {

// Appends code point `c` (not a surrogate) as one or two UTF-16 units.
inline void AppendUnits(std::u16string& out, UChar32 c) {
    if (U_IS_BMP(c)) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(U16_LEAD(c)));
        out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
}

// Invalid bytes read as U+FFFD, and clear *valid when given.
std::u16string FromUtf8(const uint8_t* bytes, int32_t length, bool* valid = nullptr);
std::u16string FromUtf8(const std::string& s, bool* valid = nullptr);
std::string ToUtf8(const std::u16string& s);  // lone surrogates written as U+FFFD

}  // namespace macsim::detail
