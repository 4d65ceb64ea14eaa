// The stls conversions between host values and plain values, the two
// wide-string readers, and the copy of a host text. Temporaries are held by
// handles and buffers by owning pointers, so a host failure that passes
// through deletes them on its way.
#include "core/HostValues.h"

#include <algorithm>
#include <exception>
#include <limits>

using fmx::SdkCall;

namespace {

// The whole text as NUL-ended UTF-8. Three bytes per UTF-16 unit always suffice (a pair of
// surrogates needs four for its two units), so nothing is cut.
char* TextBytes(const fmx::Text* text) {
    uint32_t n = SdkCall(FM_Text_GetSize, text);
    // The 64-bit factor keeps the product from wrapping for long texts. A surrogate pair, n = 2,
    // gets 7 bytes and needs 5: four for the character and one for the NUL.
    uint64_t size = 3ull * n + 1;
    std::unique_ptr<char[]> buffer(new char[size]);
    // The host takes the room as 32 bits, so a larger size is capped at the largest such value
    // instead of being cut to its low bits.
    uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
    SdkCall(FM_Text_GetBytes, text, buffer.get(), room, 0u, fmx::kTextAll, int32_t{fmx::kEncoding_UTF8});
    // Ownership passes to the caller, who must free the array with delete[]. Until this point a
    // host failure frees it through the unique_ptr.
    return buffer.release();
}

// The text's n units followed by a zero unit.
fmx::unichar16* TextUnits(const fmx::Text* text) {
    uint32_t n = SdkCall(FM_Text_GetSize, text);
    std::unique_ptr<fmx::unichar16[]> buffer(new fmx::unichar16[2ull * n + 1]);
    SdkCall(FM_Text_GetUnicode, text, buffer.get(), 0u, n);
    // The closing zero is written here, so readers need not rely on the host for it; an empty text
    // gives just this one unit.
    buffer[n] = 0;
    return buffer.release();
}

// A new text holding the whole text of parameter `index`.
fmx::TextAutoPtr ParameterText(const fmx::DataVect& parameters, uint32_t index) {
    // The copy makes the result independent of the parameter vector, which belongs to the host.
    return CopyText(SdkCall(FM_DataVect_AtAsText, &parameters, index));
}

// The host's text of a number, through a data value.
fmx::TextAutoPtr NumberText(const fmx::FixPt* number) {
    fmx::DataAutoPtr data;
    SdkCall(FM_Data_SetAsNumber, data.get(), number, int32_t{fmx::numberType});
    // The text is reached through the data value, which is deleted on return, so it has to be
    // copied out first.
    return CopyText(SdkCall(FM_Data_GetAsText, data.get()));
}

// The text read as a number by the host, through a data value in its own locale.
fmx::FixPtAutoPtr TextNumber(const fmx::Text* text) {
    fmx::DataAutoPtr data;
    SdkCall(FM_Data_SetAsText, data.get(), text, SdkCall(FM_Data_GetLocale, data.get()), int32_t{fmx::textType});
    fmx::FixPtAutoPtr number;
    // Copies the number into a handle of its own before the data value it was read from is
    // deleted.
    SdkCall(FM_FixPt_AssignFixPt, number.get(), SdkCall(FM_Data_GetAsNumber, data.get()));
    return number;
}

}  // namespace

fmx::TextAutoPtr CopyText(const fmx::Text* source) {
    fmx::TextAutoPtr text;
    SdkCall(FM_Text_SetText, text.get(), source, 0u, fmx::kTextAll);
    return text;
}

namespace stls {

// The caller owns the array and frees it with delete[]. The same holds for Text2UniChar,
// DataVect2Char and DataVect2Unichar.
char* Text2Char(const fmx::TextAutoPtr& text) { return TextBytes(text.get()); }

fmx::unichar16* Text2UniChar(const fmx::TextAutoPtr& text) { return TextUnits(text.get()); }

fmx::FixPtAutoPtr Text2FixPtr(const fmx::TextAutoPtr& text) { return TextNumber(text.get()); }

fmx::TextAutoPtr Char2Text(const char* bytes) {
    fmx::TextAutoPtr text;
    AssignText(text.get(), bytes);
    return text;
}

// Goes from integer to host number to data value to text, so the host does the formatting: -12
// becomes "-12".
fmx::TextAutoPtr Int2Text(int32_t value) {
    fmx::FixPtAutoPtr number;
    SdkCall(FM_FixPt_AssignInt, number.get(), value);
    return NumberText(number.get());
}

// A host failure is raised to the caller here, whereas DataVect2Int turns one into 0.
int32_t Text2Int(const fmx::TextAutoPtr& text) {
    fmx::FixPtAutoPtr number = TextNumber(text.get());
    return SdkCall(FM_FixPt_AsLong, number.get());
}

// Takes the number by value, so the caller's handle is empty afterwards and the number is deleted
// on return.
fmx::TextAutoPtr FixPtr2Text(fmx::FixPtAutoPtr number) { return NumberText(number.get()); }

fmx::FixPtAutoPtr Bool2AutoPtr(bool value) {
    fmx::FixPtAutoPtr number;
    SdkCall(FM_FixPt_AssignInt, number.get(), int32_t{value ? 1 : 0});
    return number;
}

fmx::TextAutoPtr Bool2Text(bool value) {
    return Char2Text(value ? "1" : "0");
}

fmx::TextAutoPtr Err2Text(const int16_t& error) { return Int2Text(static_cast<int32_t>(error)); }

char* DataVect2Char(const fmx::DataVect& parameters, uint32_t index) {
    fmx::TextAutoPtr text = ParameterText(parameters, index);
    return TextBytes(text.get());
}

fmx::unichar16* DataVect2Unichar(const fmx::DataVect& parameters, uint32_t index) {
    return TextUnits(SdkCall(FM_DataVect_AtAsText, &parameters, index));
}

// The fallback is used only when SdkCall throws, that is for error codes 1 and 2. With any other
// code the host's own answer is returned.
bool DataVect2Bool(const fmx::DataVect& parameters, uint32_t index, bool fallback) {
    try {
        return SdkCall(FM_DataVect_AtAsBoolean, &parameters, index);
    } catch (const std::exception&) {
        return fallback;
    }
}

// A failed read gives 0, which the caller cannot tell from a parameter that really is 0.
int32_t DataVect2Int(const fmx::DataVect& parameters, uint32_t index) {
    try {
        return SdkCall(FM_FixPt_AsLong, SdkCall(FM_DataVect_AtAsNumber, &parameters, index));
    } catch (const std::exception&) {
        return 0;
    }
}

// Copies by the source's native type, so a date stays a date and is not turned into text. The
// answer is -1 for an invalid source, with the destination untouched, and the host's own result
// for text; the other branches answer 0.
int16_t SetData2Data(const fmx::Data& source, fmx::Data& destination) {
    switch (SdkCall(FM_Data_GetNativeType, &source)) {
        case fmx::invalidType:
            return -1;
        case fmx::textType:
            // The text takes the source's locale along, replacing the one the destination had.
            return SdkCall(FM_Data_SetAsText, &destination, SdkCall(FM_Data_GetAsText, &source),
                           SdkCall(FM_Data_GetLocale, &source), int32_t{fmx::textType});
        // A boolean is stored as a number, so the destination no longer reports the boolean type.
        case fmx::numberType:
        case fmx::booleanType:
            SdkCall(FM_Data_SetAsNumber, &destination, SdkCall(FM_Data_GetAsNumber, &source),
                    int32_t{fmx::numberType});
            return 0;
        case fmx::dateType:
            SdkCall(FM_Data_SetAsDate, &destination, SdkCall(FM_Data_GetAsDate, &source), int32_t{fmx::dateType});
            return 0;
        case fmx::timeType:
            SdkCall(FM_Data_SetAsTime, &destination, SdkCall(FM_Data_GetAsTime, &source), int32_t{fmx::timeType});
            return 0;
        case fmx::timeStampType:
            SdkCall(FM_Data_SetAsTimeStamp, &destination, SdkCall(FM_Data_GetAsTimeStamp, &source),
                    int32_t{fmx::timeStampType});
            return 0;
        case fmx::binaryType:
            SdkCall(FM_Data_SetBinaryData, &destination, SdkCall(FM_Data_GetBinaryData, &source), true);
            return 0;
        // A type not listed above leaves the destination as it was and still answers 0.
        default:
            return 0;
    }
}

void Int2Data(int32_t value, fmx::Data& destination) {
    fmx::FixPtAutoPtr number;
    SdkCall(FM_FixPt_AssignInt, number.get(), value);
    SdkCall(FM_Data_SetAsNumber, &destination, number.get(), int32_t{fmx::numberType});
}

// Keeps the destination's own locale, unlike the text branch of SetData2Data, because plain bytes
// bring none with them.
void SetChar2Data(const char* bytes, fmx::Data& destination) {
    fmx::TextAutoPtr text = Char2Text(bytes);
    SdkCall(FM_Data_SetAsText, &destination, text.get(), SdkCall(FM_Data_GetLocale, &destination),
            int32_t{fmx::textType});
}

// Both indexes must lie within the result, since they go to the host unchecked and the cell is
// dereferenced as it comes back. The return value is that of SetData2Data, so -1 means an invalid
// cell.
int16_t RowData(const fmx::RowVect& rows, uint32_t row, uint32_t column, fmx::Data& destination) {
    const fmx::DataVect* cells = SdkCall(FM_RowVect_At, &rows, row);
    const fmx::Data* cell = SdkCall(FM_DataVect_At, cells, column);
    return SetData2Data(*cell, destination);
}

void AppendChar2Text(fmx::TextAutoPtr& text, const char* bytes) {
    fmx::TextAutoPtr piece = Char2Text(bytes);
    AppendText(text.get(), piece.get());
}

}  // namespace stls

// A failure inside the try block, of the host or of an allocation, gives an empty string and not a
// null pointer, so callers can use the result without a null test. They cannot tell a failure from
// an empty text.
WStringAutoPtr GetFMXTextAsWideString(const fmx::TextAutoPtr& text) {
    WStringAutoPtr result(new std::wstring);
    try {
        uint32_t n = SdkCall(FM_Text_GetSize, text.get());
        std::unique_ptr<fmx::unichar16[]> units(new fmx::unichar16[size_t{n} + 1]);
        SdkCall(FM_Text_GetUnicode, text.get(), units.get(), 0u, n);
        units[n] = 0;
        std::unique_ptr<wchar_t[]> wide(new wchar_t[size_t{n} + 1]);
        // The loop runs to n inclusive so that the closing zero is copied too; the append below
        // needs it to find the end.
        for (size_t i = 0; i <= n; ++i) wide[i] = static_cast<wchar_t>(units[i]);
        // Frees the narrow copy before the append allocates, which lowers the peak memory for a
        // long text.
        units.reset();
        // Appending from a pointer stops at the first zero, so a text with a zero unit after "ab"
        // gives just "ab".
        result->append(wide.get());
    } catch (const std::exception&) {
        result->clear();
    }
    return result;
}

// Needs its own handler because copying the parameter can fail before GetFMXTextAsWideString is
// reached; the result is then the same empty string.
WStringAutoPtr GetDataVectAsWideString(const fmx::DataVect& parameters, uint32_t index) {
    try {
        fmx::TextAutoPtr text = ParameterText(parameters, index);
        return GetFMXTextAsWideString(text);
    } catch (const std::exception&) {
        return WStringAutoPtr(new std::wstring);
    }
}
