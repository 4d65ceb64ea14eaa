// Calculation functions: alarms and trigger evaluations. Placeholders until they land.
#include "functions/Functions.h"

VELCAST_CALC_FUNCTION(Function_SetTriggerEval) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetTriggerEval) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_SetAlarm) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetAlarm) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}
