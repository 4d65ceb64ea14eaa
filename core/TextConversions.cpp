// The tick clock, and the conversions of host texts into UTF-8 byte strings
// (the road of every SQL statement to SQLite) and into wide strings.
#include "core/TextConversions.h"

#include <exception>
#include <vector>

#include "Carbon/Carbon.h"

uint32_t GetSystemTicks() { return TickCount(); }

namespace {

// The whole of `text` as UTF-8 into a new buffer of 3 × units + 1 bytes.
char* Utf8Bytes(const fmx::Text* text) {
    uint32_t units = fmx::SdkCall(FM_Text_GetSize, text);
    uint32_t size = 3 * units + 1;
    std::unique_ptr<char[]> bytes(new char[size]);
    fmx::SdkCall(FM_Text_GetBytes, text, bytes.get(), size, uint32_t{0}, fmx::kTextAll,
                 int32_t{fmx::kEncoding_UTF8});
    return bytes.release();
}

}  // namespace

char* FmxTextToChar(fmx::TextAutoPtr text) { return Utf8Bytes(text.get()); }

char* GetFunctionParameterAsChar(const fmx::DataVect& parameters, int position) {
    fmx::TextAutoPtr text;
    fmx::SdkCall(FM_Text_Assign, text.get(), "", int32_t{fmx::kEncoding_Native});
    const fmx::Text* parameter = fmx::SdkCall(FM_DataVect_AtAsText, &parameters, static_cast<uint32_t>(position));
    fmx::SdkCall(FM_Text_AppendText, text.get(), parameter, uint32_t{0}, fmx::kTextAll);
    return Utf8Bytes(text.get());
}

char* FmxTextAppendChar(fmx::TextAutoPtr text, char c) {
    {
        fmx::TextAutoPtr one;
        const char s[2] = {c, '\0'};
        fmx::SdkCall(FM_Text_Assign, one.get(), s, int32_t{fmx::kEncoding_Native});
        fmx::SdkCall(FM_Text_AppendText, text.get(), static_cast<const fmx::Text*>(one.get()), uint32_t{0},
                     fmx::kTextAll);
    }
    return FmxTextToChar(std::move(text));
}

fmx::TextAutoPtr ConvertIntToTextAutoPtr(int value) {
    fmx::FixPtAutoPtr number;
    fmx::SdkCall(FM_FixPt_AssignInt, number.get(), int32_t{value});
    fmx::DataAutoPtr data;
    fmx::SdkCall(FM_Data_SetAsNumber, data.get(), static_cast<const fmx::FixPt*>(number.get()),
                 int32_t{fmx::numberType});
    fmx::TextAutoPtr text;
    const fmx::Text* numberText = fmx::SdkCall(FM_Data_GetAsText, static_cast<const fmx::Data*>(data.get()));
    fmx::SdkCall(FM_Text_AppendText, text.get(), numberText, uint32_t{0}, fmx::kTextAll);
    return text;
}

WideStringPtr fmxTextAutoPtrAsWideString(fmx::TextAutoPtr text) {
    auto result = std::make_unique<std::wstring>();
    try {
        uint32_t units = fmx::SdkCall(FM_Text_GetSize, static_cast<const fmx::Text*>(text.get()));
        std::vector<fmx::unichar16> buffer(units + size_t{1});
        fmx::SdkCall(FM_Text_GetUnicode, static_cast<const fmx::Text*>(text.get()), buffer.data(), uint32_t{0},
                     units);
        buffer[units] = 0;
        // Each unit becomes one wide character; surrogate pairs are not combined.
        std::vector<wchar_t> wide(buffer.begin(), buffer.end());
        result->append(wide.data());
    } catch (const std::exception&) {
        result->clear();
    }
    return result;
}

WideStringPtr ParameterAsWideString(const fmx::DataVect& parameters, unsigned long position) {
    try {
        fmx::TextAutoPtr text;
        const fmx::Text* parameter =
            fmx::SdkCall(FM_DataVect_AtAsText, &parameters, static_cast<uint32_t>(position));
        fmx::SdkCall(FM_Text_SetText, text.get(), parameter, uint32_t{0}, fmx::kTextAll);
        return fmxTextAutoPtrAsWideString(std::move(text));
    } catch (const std::exception&) {
        return std::make_unique<std::wstring>();
    }
}
