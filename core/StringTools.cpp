// The 16-bit string routines of Plugin_Toolbox (also reached as TwkStringTools).
#include "core/StringTools.h"

#include <cstring>

namespace Plugin_Toolbox {

namespace {

// The value a byte counts for in a comparison: unsigned, 0 to 255.
inline int32_t ByteValue(char c) { return static_cast<unsigned char>(c); }

// A byte widened with its sign, as one unit.
inline unit16 Widen(char c) { return static_cast<unit16>(static_cast<int16_t>(static_cast<signed char>(c))); }

// Shared by the four comparisons. When bounded is false, n is ignored and only a difference or the
// common terminator ends the loop. "ab" against "abc" differs at position 2 and gives 0 - 99 =
// -99.
template <typename B>
int32_t Compare(const unit16* a, const B* b, uint64_t n, bool bounded) {
    for (uint64_t i = 0; !bounded || i < n; ++i) {
        int32_t va = a[i];
        int32_t vb;
        // Bytes count as unsigned, so byte 0xE9 equals unit 0x00E9 instead of turning negative.
        if constexpr (sizeof(B) == 1) vb = ByteValue(b[i]);
        else vb = b[i];
        if (va != vb) return va - vb;
        // Both values are equal here, so a zero means both strings end together and nothing beyond
        // the terminators is read.
        if (va == 0) return 0;
    }
    return 0;
}

// Skips units 1 to 32 and reads an optional '-'; answers the position after them.
const unit16* SkipToNumber(const unit16* s, bool* negative) {
    while (*s >= 1 && *s <= 32) ++s;
    *negative = (*s == u'-');
    if (*negative) ++s;
    return s;
}

// The terminator is not a digit, so the digit loops stop at the string's end without a separate
// test.
inline bool IsDigit(unit16 u) { return u >= u'0' && u <= u'9'; }

}  // namespace

const unit16* wcschr(const unit16* s, unit16 c) {
    for (;; ++s) {
        // Tested before the terminator check, so that searching for 0 finds the terminator.
        if (*s == c) return s;
        if (*s == 0) return nullptr;
    }
}

// The cast to const selects the other overload; without it this function would call itself
// forever.
unit16* wcschr(unit16* s, unit16 c) { return const_cast<unit16*>(wcschr(static_cast<const unit16*>(s), c)); }

uint64_t wcslen(const unit16* s) {
    uint64_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

int32_t wcscmp(const unit16* a, const unit16* b) { return Compare(a, b, 0, false); }
int32_t wcscmp(const unit16* a, const char* b) { return Compare(a, b, 0, false); }
int32_t wcsncmp(const unit16* a, const unit16* b, uint64_t n) { return Compare(a, b, n, true); }
int32_t wcsncmp(const unit16* a, const char* b, uint64_t n) { return Compare(a, b, n, true); }

unit16* wcscpy(unit16* destination, const unit16* source) {
    uint64_t i = 0;
    do {
        destination[i] = source[i];
    } while (source[i++] != 0);
    return destination;
}

unit16* wcscpy(unit16* destination, const char* source) {
    uint64_t i = 0;
    do {
        destination[i] = Widen(source[i]);
    } while (source[i++] != 0);
    return destination;
}

char* wcscpy(char* destination, const unit16* source) {
    uint64_t i = 0;
    for (;; ++i) {
        destination[i] = static_cast<char>(source[i] & 0xFF);
        // Tests the narrowed byte, not the unit: 0x0141 is stored as 0x41, while 0x0100 becomes 0
        // and ends the copy.
        if (destination[i] == 0) break;
    }
    return destination;
}

unit16* wcsncpy(unit16* destination, const unit16* source, uint64_t n) {
    uint64_t i = 0;
    for (; i < n; ++i) {
        destination[i] = source[i];
        if (source[i] == 0) {
            // Steps past the copied terminator so that padding starts after it. With n = 5 and
            // "ab", three units are copied and two are zeroed.
            ++i;
            break;
        }
    }
    if (i < n) std::memset(destination + i, 0, (n - i) * sizeof(unit16));
    return destination;
}

unit16* wcscat(unit16* destination, const unit16* source) {
    // The destination must already be terminated and have room for both lengths plus one unit.
    wcscpy(destination + wcslen(destination), source);
    return destination;
}

unit16* wcscat(unit16* destination, const char* source) {
    wcscpy(destination + wcslen(destination), source);
    return destination;
}

int64_t watol(const unit16* s) {
    bool negative;
    s = SkipToNumber(s, &negative);
    uint32_t value = 0;  // unsigned, so that wrapping modulo 2^32 is defined
    for (; IsDigit(*s); ++s) value = value * 10u + static_cast<uint32_t>(*s - u'0');
    if (negative) value = 0u - value;
    // Reading the 32 bits as signed restores the sign: "-5" is held as 4294967291 and comes back
    // as -5. "2147483648" wraps to -2147483648.
    return static_cast<int32_t>(value);
}

double watod(const unit16* s) {
    bool negative;
    s = SkipToNumber(s, &negative);
    double value = 0;
    for (; IsDigit(*s); ++s) value = value * 10 + (*s - u'0');
    if (*s == u'.') {
        double f = 0;
        // Starting at 1 keeps the division defined when no digit follows the point. For "2.75", f
        // reaches 75 and d 100, which adds 0.75 to 2.
        double d = 1;
        for (++s; IsDigit(*s); ++s) {
            f = f * 10 + (*s - u'0');
            d *= 10;
        }
        value += f / d;
    }
    return negative ? -value : value;  // flips the sign bit, also of zero
}

}  // namespace Plugin_Toolbox
