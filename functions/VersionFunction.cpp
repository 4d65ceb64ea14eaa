// The unregistered version function: texts about the plug-in chosen by a
// selector word (the bundle's descriptive strings, the version, the platform
// and the version digits), each followed by " Hello". It has no function id
// and no name, so no database reaches it.
#include <cstdio>

#include "core/HostValues.h"
#include "core/Registration.h"
#include "functions/FunctionSupport.h"

using fmx::SdkCall;

namespace {

constexpr uint32_t kStringUnits = 256;

// Replaces `answer` with bundle string `number` (empty when missing or too long).
void AssignBundleString(fmx::TextAutoPtr& answer, int32_t number) {
    fmx::unichar16 buffer[kStringUnits];
    ReadString(buffer, kStringUnits, number);
    SdkCall(FM_Text_AssignUnicode, answer.get(), buffer);
}

}  // namespace

VELCAST_CALC_FUNCTION(Function_Version) {
    fmx::TextAutoPtr answer;
    fmx::TextAutoPtr scratch;

    if (SdkCall(FM_DataVect_Size, &parameters) == 0) {
        AssignBundleString(answer, 3);
        fmx::LocaleAutoPtr locale;
        return SetResultText(result, answer.get(), locale.get());
    }

    const fmx::Text* selector = ParameterText(parameters, 0);
    auto is = [&](const char* word) {
        AssignText(scratch.get(), word);
        return SdkCall(FM_Text_operatorEQ, selector, scratch.get());
    };
    if (is("")) {
        AssignBundleString(answer, 3);
    } else if (is("long")) {
        AssignBundleString(answer, 1);
        AssignText(scratch.get(), " 4.0");
        AppendText(answer.get(), scratch.get());
    } else if (is("platform")) {
        AssignText(answer.get(), "Mac OS X");
    } else if (is("short")) {
        AssignBundleString(answer, 3);
    } else if (is("autoupdate")) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d", 4, 0, 0, 1);
        AssignText(answer.get(), digits);
    }
    stls::AppendChar2Text(answer, " Hello");

    const fmx::Data* first = SdkCall(FM_DataVect_At, &parameters, 0u);
    return SetResultText(result, answer.get(), SdkCall(FM_Data_GetLocale, first));
}
