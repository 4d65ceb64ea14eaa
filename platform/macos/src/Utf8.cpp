// UTF-8 and UTF-16 conversions of the macOS stand-ins, on ICU.
#include "Utf8.h"

#include <unicode/utf8.h>

namespace macsim::detail {

std::u16string FromUtf8(const uint8_t* bytes, int32_t length, bool* valid) {
    std::u16string out;
    if (valid) *valid = true;
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // Moves `i` on even when the bytes are ill-formed, answering a negative value, so the loop
        // always ends.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            c = 0xFFFD;
            if (valid) *valid = false;
        }
        AppendUnits(out, c);
    }
    return out;
}

std::u16string FromUtf8(const std::string& s, bool* valid) {
    return FromUtf8(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()), valid);
}

std::string ToUtf8(const std::u16string& s) {
    std::string out;
    int32_t length = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U16_NEXT(s.data(), i, length, c);
        // U16_NEXT hands back a lone surrogate as it is, and encoding that would give invalid
        // UTF-8.
        if (U_IS_SURROGATE(c)) c = 0xFFFD;
        // Four bytes hold the longest UTF-8 sequence; the unsafe append below checks no bounds.
        char buf[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buf, n, c);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace macsim::detail
