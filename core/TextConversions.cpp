// The tick clock, and the conversions of host texts into UTF-8 byte strings
// (the road of every SQL statement to SQLite) and into wide strings.
#include "core/TextConversions.h"

#include <memory>

#include "Carbon/Carbon.h"

uint32_t GetSystemTicks() { return TickCount(); }

// The whole of `text` as UTF-8 into a new buffer of 3 × units + 1 bytes.
char* FmxTextToChar(fmx::TextAutoPtr text) {
    uint32_t units = fmx::SdkCall(FM_Text_GetSize, text.get());
    uint32_t size = 3 * units + 1;
    std::unique_ptr<char[]> bytes(new char[size]);
    fmx::SdkCall(FM_Text_GetBytes, text.get(), bytes.get(), size, uint32_t{0}, fmx::kTextAll,
                 int32_t{fmx::kEncoding_UTF8});
    return bytes.release();
}

char* GetFunctionParameterAsChar(const fmx::DataVect& parameters, int position) {
    fmx::TextAutoPtr text;
    AssignText(text.get(), "");
    AppendText(text.get(), fmx::SdkCall(FM_DataVect_AtAsText, &parameters, static_cast<uint32_t>(position)));
    return FmxTextToChar(std::move(text));
}

char* FmxTextAppendChar(fmx::TextAutoPtr text, char c) {
    const char s[2] = {c, '\0'};
    stls::AppendChar2Text(text, s);
    return FmxTextToChar(std::move(text));
}

fmx::TextAutoPtr ConvertIntToTextAutoPtr(int value) { return stls::Int2Text(int32_t{value}); }

WStringAutoPtr fmxTextAutoPtrAsWideString(fmx::TextAutoPtr text) { return GetFMXTextAsWideString(text); }

WStringAutoPtr ParameterAsWideString(const fmx::DataVect& parameters, unsigned long position) {
    return GetDataVectAsWideString(parameters, static_cast<uint32_t>(position));
}
