// The module globals that hold host objects, defined in one file so that their
// construction at load follows their definition order here (the listener's
// environment, the engine's globals, gVars, the wide-string encoding) and their
// destruction at unload the reverse. Nothing else defines such a global.
#include "core/ModuleGlobals.h"

#include "core/AlertPanels.h"

// Listener.
fmx::ExprEnvAutoPtr env;

// Engine.
fmx::ExprEnvAutoPtr expressionEnvironment;
fmx::DataAutoPtr theWindowSize;
fmx::DataAutoPtr theWindowPosition;
fmx::DataAutoPtr theWindowName;
fmx::DataAutoPtr theWindowZoomLevel;
fmx::DataAutoPtr theTextRulerVisible;
fmx::DataAutoPtr theStatusBarVisible;
fmx::DataAutoPtr theLayoutViewState;
fmx::TextAutoPtr alarmInstruction;
fmx::DataAutoPtr evalResult;

// The global state block.
GlobalVars gVars;

// ---- Wide-string encoding: defined here, after gVars (built after it, destroyed before it).
NSStringEncoding wideStringEncoding = CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingUTF32LE);
