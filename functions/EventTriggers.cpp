// Calculation functions: event triggers. Placeholders until they land.
#include "functions/Functions.h"

VELCAST_CALC_FUNCTION(Function_SetEventTrigger) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetEventTriggerData) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_ClearEventTriggerData) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}
