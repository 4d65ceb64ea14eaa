// What the calculation functions share: the text of a parameter, a text result,
// the lookup of a word among keyword texts, and the error numbers that more than
// one family returns. Only functions/ includes this file.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/FMXHandles.h"
#include "core/GlobalVars.h"
#include "core/HostValues.h"
#include "functions/Functions.h"

constexpr int16_t kBooleanExpected = 1218;  // a switch or alarm flag is neither "1" nor "0"
constexpr int16_t kInvalidIdleMode = 1224;  // a word names no host idle level or idle handler

// Records 1218 "Boolean value expected" as the last error and answers 1218.
inline int16_t ReportBooleanExpected() {
    SetError(kBooleanExpected, "Boolean value expected");
    return kBooleanExpected;
}

// The text of parameter `position`; the parameters keep it.
inline const fmx::Text* ParameterText(const fmx::DataVect& parameters, uint32_t position) {
    return fmx::SdkCall(FM_DataVect_AtAsText, &parameters, position);
}

// Sets `text` as the result, as text in `locale`; answers the host's code.
inline int16_t SetResultText(fmx::Data& result, const fmx::Text* text, const fmx::Locale* locale) {
    return fmx::SdkCall(FM_Data_SetAsText, &result, text, locale, int32_t{fmx::textType});
}

// Sets `text` as the result in the result's own locale; answers the host's code.
inline int16_t SetResultText(fmx::Data& result, const fmx::Text* text) {
    return SetResultText(result, text, fmx::SdkCall(FM_Data_GetLocale, &result));
}

// Sets a new host text holding `literal` (encoding selector 0) as the result in the
// result's own locale; answers the host's code.
inline int16_t SetResultText(fmx::Data& result, const char* literal) {
    return SetResultText(result, stls::Char2Text(literal).get());
}

// A new host text holding the text of parameter `position`, lower-cased; the parameter
// is not changed.
inline fmx::TextAutoPtr LowerCasedParameter(const fmx::DataVect& parameters, uint32_t position) {
    fmx::TextAutoPtr word;
    AppendText(word.get(), ParameterText(parameters, position));
    fmx::SdkCall(FM_Text_Lowercase, word.get());
    return word;
}

// Where `word` stands among `keywords` by the host's exact text equality, the first equal
// one winning; -1 when none is equal. A word compared case aside is passed lower-cased
// (LowerCasedParameter) against keywords that hold lower-case words.
inline int KeywordIndex(const fmx::Text* word, std::initializer_list<const fmx::TextAutoPtr*> keywords) {
    int index = 0;
    for (const fmx::TextAutoPtr* keyword : keywords) {
        if (fmx::SdkCall(FM_Text_operatorEQ, keyword->get(), word)) return index;
        ++index;
    }
    return -1;
}

// The script control (0 halt, 1 exit, 2 resume, 3 pause) that `word` names; -1 when none.
inline int ControlOf(const fmx::Text* word) {
    return KeywordIndex(word, {&gVars.haltKeyword, &gVars.exitKeyword, &gVars.resumeKeyword, &gVars.pauseKeyword});
}
