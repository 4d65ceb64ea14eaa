// Calculation functions: window-state triggers. Placeholders until they land.
#include "functions/Functions.h"

VELCAST_CALC_FUNCTION(Function_SetWindowSizeChangeTrigger) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_SetWindowNameChangeTrigger) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_SetWindowMovedTrigger) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_SetWindowZoomedTrigger) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_SetTextRulerTrigger) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_SetStatusBarTrigger) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_SetLayoutViewTrigger) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}
