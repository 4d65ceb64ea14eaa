// Registration of the 27 calculation functions under the plug-in id KVX4, with
// the name and prototype of each read from bundle string 100 + id.
#include "core/Registration.h"

#include <algorithm>
#include <iterator>

#include "core/FMXHandles.h"
#include "core/HostValues.h"
#include "functions/Functions.h"

namespace {

// One row holds the arguments of a single RegisterExternalFunction call. The id also selects the
// bundle string, so the row with id 7 takes its name and prototype from String107.
struct FunctionRow {
    int16_t id;
    CalcFunctionHandler handler;
    int16_t minParameters;
    int16_t maxParameters;
    uint32_t functionFlags;
};

// The two flag values differ only in bit 0, and each reaches the host unchanged.
constexpr uint32_t kFunctionFlags = 0xFF00;
constexpr uint32_t kFunctionFlagsBit0 = 0xFF01;

// The registration table, in the order of registration.
const FunctionRow kFunctions[] = {
    {1, Function_Velcast, 1, 4, kFunctionFlags},
    {2, Function_Plugin_Version, 1, 1, kFunctionFlagsBit0},
    {3, Function_ToggleEnable, 1, 1, kFunctionFlagsBit0},
    {4, Function_GetIdleMode, 0, 0, kFunctionFlags},
    {5, Function_GetScriptErrNum, 0, 0, kFunctionFlags},
    {6, Function_GetScriptErrText, 0, 0, kFunctionFlags},
    {7, Function_SetTriggerEval, 1, 2, kFunctionFlagsBit0},
    {8, Function_GetTriggerEval, 0, 1, kFunctionFlags},
    {9, Function_SetAlarm, 1, 2, kFunctionFlags},
    {10, Function_GetAlarm, 0, 1, kFunctionFlags},
    {11, Function_SetIdleTimer, 1, 2, kFunctionFlags},
    {12, Function_GetIdleTimer, 0, 1, kFunctionFlags},
    {13, Function_GetCounter, 1, 1, kFunctionFlagsBit0},
    {14, Function_GetSeconds, 0, 0, kFunctionFlagsBit0},
    {15, Function_Version_AutoUpdate, 0, 0, kFunctionFlagsBit0},
    {16, Function_SetWindowSizeChangeTrigger, 1, 4, kFunctionFlags},
    {17, Function_SetWindowNameChangeTrigger, 1, 4, kFunctionFlags},
    {18, Function_SetWindowMovedTrigger, 1, 4, kFunctionFlags},
    {19, Function_SetListeningPort, 1, 1, kFunctionFlags},
    {20, Function_SetWindowZoomedTrigger, 1, 4, kFunctionFlags},
    {21, Function_SetTextRulerTrigger, 1, 4, kFunctionFlags},
    {22, Function_SetStatusBarTrigger, 1, 4, kFunctionFlags},
    {23, Function_SetLayoutViewTrigger, 1, 4, kFunctionFlags},
    {24, Function_SetEventTrigger, 2, 5, kFunctionFlags},
    {25, Function_GetEventTriggerData, 0, 1, kFunctionFlags},
    {26, Function_ClearEventTriggerData, 0, 1, kFunctionFlags},
    {27, Function_EnableTriggerLog, 1, 1, kFunctionFlags},
};

// Lies above the table's last id, 27, so unregistration also covers ids 28 to 31, which no row
// registers.
constexpr int16_t kHighestUnregisteredId = 31;
// The loader takes only strings of fewer than size - 1 units, so the longest one that fits is 1022
// units; a longer one is treated like a missing one.
constexpr int64_t kStringBufferUnits = 1024;

using QuadCharAutoPtr = fmx::AutoPtr<fmx::QuadChar, nullptr, FM_QuadChar_Delete>;

// The host tells functions apart by this id together with the function number, so registering and
// unregistering must build the same four characters. The returned handle owns the new host object.
QuadCharAutoPtr MakePluginId() {
    return QuadCharAutoPtr(fmx::SdkCall(FM_QuadChar_Constructor2, 'K', 'V', 'X', '4'));
}

}  // namespace

bool RegisterExternalFunctions() {
    for (const FunctionRow& row : kFunctions) {
        if (RegisterExternalFunction(row.id, row.minParameters, row.maxParameters, row.functionFlags,
                                     row.handler) != 0) {
            // Counting down undoes the earlier rows only because the table's ids run from 1
            // without gaps, in row order. A refusal at id 5 unregisters 4, 3, 2 and 1; a refusal
            // at id 1 starts the loop at 0 and undoes nothing.
            for (int16_t id = static_cast<int16_t>(row.id - 1); id >= 1; --id) UnRegisterExternalFunction(id);
            return false;
        }
    }
    return true;
}

void UnRegisterExternalFunctions() {
    QuadCharAutoPtr pluginId = MakePluginId();
    for (int16_t id = kHighestUnregisteredId; id >= 1; --id)
        fmx::SdkCall(FM_ExprEnv_UnRegisterExternalFunction, pluginId.get(), id);
}

int16_t RegisterExternalFunction(int16_t id, int16_t minParameters, int16_t maxParameters, uint32_t flags,
                                 CalcFunctionHandler handler) {
    QuadCharAutoPtr pluginId = MakePluginId();
    fmx::TextAutoPtr name;
    fmx::TextAutoPtr prototype;
    fmx::unichar16 buffer[kStringBufferUnits];

    // The name is the string up to its first "(", nothing trimmed; the whole string without one.
    std::fill(std::begin(buffer), std::end(buffer), 0);
    // A failed load leaves the buffer untouched, so the zero fill before it is what turns a
    // missing string into an empty name.
    Sub_OSXLoadString(100 + id, buffer, kStringBufferUnits);
    fmx::SdkCall(FM_Text_AssignUnicode, name.get(), buffer);
    {
        fmx::TextAutoPtr paren = stls::Char2Text("(");
        uint32_t size = fmx::SdkCall(FM_Text_GetSize, name.get());
        uint32_t position = fmx::SdkCall(FM_Text_Find, name.get(), paren.get(), uint32_t{0});
        // Deletes from the parenthesis to the end. For "Abc( x )", size 8 and position 3 remove 5
        // units and leave "Abc".
        fmx::SdkCall(FM_Text_DeleteText, name.get(), position, size - position);
    }

    // Cleared again so that the prototype depends on the second load alone, not on units left by
    // the first.
    std::fill(std::begin(buffer), std::end(buffer), 0);
    Sub_OSXLoadString(100 + id, buffer, kStringBufferUnits);
    // The prototype keeps the entire string, name and parameter list together.
    fmx::SdkCall(FM_Text_AssignUnicode, prototype.get(), buffer);

    // The handles then delete prototype, name and plug-in id, in this order.
    return fmx::SdkCall(FM_ExprEnv_RegisterExternalFunction, pluginId.get(), id, name.get(), prototype.get(),
                        minParameters, maxParameters, flags, handler);
}

int16_t UnRegisterExternalFunction(int16_t id) {
    QuadCharAutoPtr pluginId = MakePluginId();
    // Hands the host's code back, unlike the bulk loop; the rollback in RegisterExternalFunctions
    // ignores it.
    return fmx::SdkCall(FM_ExprEnv_UnRegisterExternalFunction, pluginId.get(), id);
}
