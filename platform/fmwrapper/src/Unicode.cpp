// UTF-8 conversions and case mapping of host texts, on ICU.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "Values.h"

namespace fmsim {

// Converts texts between UTF-8 and UTF-16 and maps their case. Both converters walk the input one
// code point at a time and put U+FFFD in place of malformed input instead of failing. Lowercase
// and FoldCase hand an ICU function to MapCase, which owns the buffer handling.
std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t length = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(p, i, length, c);
        if (c < 0) c = 0xFFFD;
        if (U_IS_BMP(c)) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

std::string ToUtf8(const std::u16string& s) {
    std::string out;
    // Three bytes per unit is the worst case, since a surrogate pair takes four bytes for two
    // units.
    out.reserve(s.size() * 3);
    int32_t length = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U16_NEXT(s.data(), i, length, c);
        // U8_APPEND_UNSAFE checks nothing, so a lone surrogate must be replaced first or the
        // output would be invalid UTF-8.
        if (U_IS_SURROGATE(c)) c = 0xFFFD;
        char buf[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buf, n, c);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

namespace {

template <typename Map>
std::u16string MapCase(const std::u16string& s, Map map) {
    if (s.empty()) return s;
    // Mapping can lengthen a text; the 16 spare units often avoid a second pass.
    std::u16string out(s.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = map(out.data(), static_cast<int32_t>(out.size()), s.data(), static_cast<int32_t>(s.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(n), u'\0');
        // On overflow `n` holds the needed length. The status must be reset, because ICU functions
        // return at once when handed a failure.
        status = U_ZERO_ERROR;
        n = map(out.data(), static_cast<int32_t>(out.size()), s.data(), static_cast<int32_t>(s.size()), &status);
    }
    // Any other ICU failure gives back the input unmapped.
    if (U_FAILURE(status)) return s;
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

std::u16string Lowercase(const std::u16string& s) {
    return MapCase(s, [](char16_t* d, int32_t dn, const char16_t* src, int32_t sn, UErrorCode* st) {
        return u_strToLower(d, dn, src, sn, "", st);
    });
}

std::u16string FoldCase(const std::u16string& s) {
    // Names and most texts are ASCII, whose folding is plain lower-casing: no ICU round trip.
    if (std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; })) {
        std::u16string out(s);
        for (char16_t& c : out)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
        return out;
    }
    // Full folding can expand: "Straße" becomes "strasse".
    return MapCase(s, [](char16_t* d, int32_t dn, const char16_t* src, int32_t sn, UErrorCode* st) {
        return u_strFoldCase(d, dn, src, sn, U_FOLD_CASE_DEFAULT, st);
    });
}

}  // namespace fmsim
