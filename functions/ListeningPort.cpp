// Calculation functions: listening port. Placeholders until they land.
#include "functions/Functions.h"

VELCAST_CALC_FUNCTION(Function_SetListeningPort) {
    (void)functionId; (void)environment; (void)parameters; (void)result;
    return 0;
}
