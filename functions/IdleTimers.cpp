// Calculation functions: idle timers, counters, idle mode and clock. Placeholders until they land.
#include "functions/Functions.h"

VELCAST_CALC_FUNCTION(Function_GetIdleMode) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_SetIdleTimer) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetIdleTimer) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetCounter) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetSeconds) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}
