// Calculation functions: the unregistered version function. Placeholders until they land.
#include "functions/Functions.h"

VELCAST_CALC_FUNCTION(Function_Version) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}
