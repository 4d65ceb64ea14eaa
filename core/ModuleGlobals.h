// The host objects built at load by the module initialisers, in this order:
// the listener's environment `env`, the engine's globals (its environment, the
// seven window results, the alarm text and the shared result value), `gVars`,
// then the wide-string encoding. They are deleted in the reverse order at unload.
// All are defined in core/ModuleGlobals.cpp so that the order is certain.
#pragma once

#include "core/FMXHandles.h"
#include "core/GlobalVars.h"

// Listener: the environment in which every URL calculation is evaluated.
extern fmx::ExprEnvAutoPtr env;

// Engine: the environment of the idle handlers, CheckEvents and the window watchers.
extern fmx::ExprEnvAutoPtr expressionEnvironment;
// Latest result of each window watcher's calculation.
extern fmx::DataAutoPtr theWindowSize;
extern fmx::DataAutoPtr theWindowPosition;
extern fmx::DataAutoPtr theWindowName;
extern fmx::DataAutoPtr theWindowZoomLevel;
extern fmx::DataAutoPtr theTextRulerVisible;
extern fmx::DataAutoPtr theStatusBarVisible;
extern fmx::DataAutoPtr theLayoutViewState;
// The calculation that SemiSafeIdle evaluates for its alarm.
extern fmx::TextAutoPtr alarmInstruction;
// Result of every alarm evaluation, of windowModeCalc and of the watchers' file-name fallback.
extern fmx::DataAutoPtr evalResult;
