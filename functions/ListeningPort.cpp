// Calculation function: listening port. Opens, moves or closes the script URL
// listener and answers with the listener's status text.
#include "functions/FunctionSupport.h"
#include "listener/Listener.h"

VELCAST_CALC_FUNCTION(Function_SetListeningPort) {
    fmx::TextAutoPtr text;
    const fmx::FixPt* number = fmx::SdkCall(FM_DataVect_AtAsNumber, &parameters, 0u);
    const int32_t port = fmx::SdkCall(FM_FixPt_AsLong, number);
    {
        fmx::TextAutoPtr status = ChangeMacListeningPort(port);
        AppendText(text.get(), status.get());
    }
    return SetResultText(result, text.get());
}
