// The calculation functions, by family. Each has the form of a registered
// calculation function: function id, the caller's environment, the parameters
// and the result value; it answers a host error code (0 for success).
#pragma once

#include <cstdint>

#include "core/FMXHandles.h"

// Not every function reads all four parameters.
#define VELCAST_CALC_FUNCTION(name) \
    int16_t name([[maybe_unused]] int16_t functionId, [[maybe_unused]] const fmx::ExprEnv& environment, \
                 [[maybe_unused]] const fmx::DataVect& parameters, [[maybe_unused]] fmx::Data& result)

// Script start and last error (functions/ScriptStart.cpp)
VELCAST_CALC_FUNCTION(Function_Velcast);
VELCAST_CALC_FUNCTION(Function_GetScriptErrNum);
VELCAST_CALC_FUNCTION(Function_GetScriptErrText);

// Switches and versions (functions/Switches.cpp)
VELCAST_CALC_FUNCTION(Function_Plugin_Version);
VELCAST_CALC_FUNCTION(Function_ToggleEnable);
VELCAST_CALC_FUNCTION(Function_Version_AutoUpdate);
VELCAST_CALC_FUNCTION(Function_EnableTriggerLog);

// Alarms and trigger evaluations (functions/Alarms.cpp)
VELCAST_CALC_FUNCTION(Function_SetTriggerEval);
VELCAST_CALC_FUNCTION(Function_GetTriggerEval);
VELCAST_CALC_FUNCTION(Function_SetAlarm);
VELCAST_CALC_FUNCTION(Function_GetAlarm);

// Idle timers, counters, idle mode and clock (functions/IdleTimers.cpp)
VELCAST_CALC_FUNCTION(Function_GetIdleMode);
VELCAST_CALC_FUNCTION(Function_SetIdleTimer);
VELCAST_CALC_FUNCTION(Function_GetIdleTimer);
VELCAST_CALC_FUNCTION(Function_GetCounter);
VELCAST_CALC_FUNCTION(Function_GetSeconds);

// Window-state triggers (functions/WindowTriggers.cpp)
VELCAST_CALC_FUNCTION(Function_SetWindowSizeChangeTrigger);
VELCAST_CALC_FUNCTION(Function_SetWindowNameChangeTrigger);
VELCAST_CALC_FUNCTION(Function_SetWindowMovedTrigger);
VELCAST_CALC_FUNCTION(Function_SetWindowZoomedTrigger);
VELCAST_CALC_FUNCTION(Function_SetTextRulerTrigger);
VELCAST_CALC_FUNCTION(Function_SetStatusBarTrigger);
VELCAST_CALC_FUNCTION(Function_SetLayoutViewTrigger);

// Event triggers (functions/EventTriggers.cpp)
VELCAST_CALC_FUNCTION(Function_SetEventTrigger);
VELCAST_CALC_FUNCTION(Function_GetEventTriggerData);
VELCAST_CALC_FUNCTION(Function_ClearEventTriggerData);

// Listening port (functions/ListeningPort.cpp)
VELCAST_CALC_FUNCTION(Function_SetListeningPort);

// The unregistered version function (functions/VersionFunction.cpp)
VELCAST_CALC_FUNCTION(Function_Version);

// Stores the last error: the number, then the text (selector 0).
void SetError(int number, const char* text);
