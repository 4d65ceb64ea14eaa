// The one global state block of the plug-in: the words the calculation
// functions accept, the constant texts and calculations of the engine, the
// seven window-state triggers, alarms, idle timers and counters, the last error,
// the access layer's status and separators, and this process's identity in the
// trigger database. Members are in their fixed order; handles are built at load
// (each first null, then given its object) and destroyed in reverse at unload.
#pragma once

#include <cstdint>

#include "core/FMXHandles.h"

// One window-state trigger.
struct WindowTrigger {
    fmx::DataAutoPtr scriptName{nullptr};       // script to start; empty text: trigger off
    fmx::DataAutoPtr fileName{nullptr};         // its file; empty: "Get ( FileName )" at the start
    fmx::DataAutoPtr scriptParameter{nullptr};  // parameter (stored as text by the setters)
    uint32_t scriptControl = 0;                 // 0 halt, 1 exit, 2 resume, 3 pause
};

struct GlobalVars {
    GlobalVars();   // builds every handle in member order; undoes what it built on a failure
    ~GlobalVars();  // deletes the handles in reverse member order
    GlobalVars(const GlobalVars&) = delete;
    GlobalVars& operator=(const GlobalVars&) = delete;

    fmx::TextAutoPtr haltKeyword{nullptr};           // "halt": script control 0
    fmx::TextAutoPtr exitKeyword{nullptr};           // "exit": 1
    fmx::TextAutoPtr resumeKeyword{nullptr};         // "resume": 2
    fmx::TextAutoPtr pauseKeyword{nullptr};          // "pause": 3, the default
    fmx::TextAutoPtr safeIdleKeyword{nullptr};       // "safeidle"
    fmx::TextAutoPtr semiSafeIdleKeyword{nullptr};   // "semisafeidle"
    fmx::TextAutoPtr unsafeIdleKeyword{nullptr};     // "unsafeidle"
    fmx::TextAutoPtr userIdleKeyword{nullptr};       // "useridle": host idle level 0
    fmx::TextAutoPtr userNotIdleKeyword{nullptr};    // "usernotidle": 1
    fmx::TextAutoPtr scriptPausedKeyword{nullptr};   // "scriptpaused": 2
    fmx::TextAutoPtr scriptRunningKeyword{nullptr};  // "scriptrunning": 3
    fmx::TextAutoPtr unsafeKeyword{nullptr};         // "unsafe": 4
    fmx::TextAutoPtr userIdleEval{nullptr};          // trigger evaluation of host idle level 0
    fmx::TextAutoPtr userNotIdleEval{nullptr};       // ... level 1
    fmx::TextAutoPtr scriptPausedEval{nullptr};      // ... level 2
    fmx::TextAutoPtr scriptRunningEval{nullptr};     // ... level 3
    fmx::TextAutoPtr unsafeEval{nullptr};            // ... level 4
    WindowTrigger windowNameTrigger;
    WindowTrigger windowSizeTrigger;
    WindowTrigger windowMovedTrigger;
    WindowTrigger windowZoomedTrigger;
    WindowTrigger textRulerTrigger;
    WindowTrigger statusBarTrigger;
    WindowTrigger layoutViewTrigger;
    fmx::TextAutoPtr lastWindowPosition{nullptr};    // last seen result of windowPositionCalc
    fmx::TextAutoPtr lastWindowSize{nullptr};        // ... windowSizeCalc
    fmx::TextAutoPtr lastWindowName{nullptr};        // ... windowNameCalc
    fmx::TextAutoPtr lastWindowZoomLevel{nullptr};   // ... windowZoomLevelCalc
    fmx::TextAutoPtr lastTextRulerVisible{nullptr};  // ... textRulerVisibleCalc
    fmx::TextAutoPtr lastStatusAreaState{nullptr};   // ... statusAreaStateCalc
    fmx::TextAutoPtr lastLayoutViewState{nullptr};   // ... layoutViewStateCalc
    uint8_t pluginDisabled = 0;                      // 1: script starts and event passes off
    uint8_t triggerLogEnabled = 0;                   // 1: each trigger run writes a log row
    fmx::TextAutoPtr userIdleAlarm{nullptr};         // alarm flag of host idle level 0: "1" armed
    fmx::TextAutoPtr userNotIdleAlarm{nullptr};      // ... level 1
    fmx::TextAutoPtr scriptPausedAlarm{nullptr};     // ... level 2
    fmx::TextAutoPtr scriptRunningAlarm{nullptr};    // ... level 3
    fmx::TextAutoPtr unsafeAlarm{nullptr};           // ... level 4
    fmx::FixPtAutoPtr safeIdleCounter{nullptr};      // passes of SafeIdle
    fmx::FixPtAutoPtr semiSafeIdleCounter{nullptr};  // passes of SemiSafeIdle
    fmx::FixPtAutoPtr unsafeIdleCounter{nullptr};    // passes of UnsafeIdle
    int32_t scriptErrNum = 0;                        // last error number
    fmx::TextAutoPtr scriptErrText{nullptr};         // last error text
    int64_t ticksPerSecond = 0;                      // 60 after initialise; low 32 bits are used
    int64_t safeIdleInterval = 0;                    // idle timer of SafeIdle, in ticks
    int64_t semiSafeIdleInterval = 0;                // ... SemiSafeIdle
    int64_t unsafeIdleInterval = 0;                  // ... UnsafeIdle
    uint8_t inSafeIdle = 0;                          // re-entry guard of SafeIdle
    uint8_t inSemiSafeIdle = 0;                      // ... SemiSafeIdle
    uint8_t inUnsafeIdle = 0;                        // ... UnsafeIdle
    fmx::TextAutoPtr idleModeName{nullptr};          // "safeIdle" or "semiSafeIdle": handler entered last
    fmx::TextAutoPtr emptyText{nullptr};             // constant: the empty text
    fmx::TextAutoPtr trueText{nullptr};              // constant "1"
    fmx::TextAutoPtr falseText{nullptr};             // constant "0"
    fmx::FixPtAutoPtr zeroFixPt{nullptr};            // constant 0
    fmx::TextAutoPtr unwatchedWindowMode{nullptr};   // "4": window mode that skips the watchers
    fmx::TextAutoPtr windowModeCalc{nullptr};        // "Get ( WindowMode )"
    fmx::TextAutoPtr windowSizeCalc{nullptr};        // width and height
    fmx::TextAutoPtr windowPositionCalc{nullptr};    // top and left
    fmx::TextAutoPtr windowNameCalc{nullptr};        // "Get ( WindowName )"
    fmx::TextAutoPtr windowZoomLevelCalc{nullptr};   // "Get ( WindowZoomLevel )"
    fmx::TextAutoPtr textRulerVisibleCalc{nullptr};  // "Get ( TextRulerVisible )"
    fmx::TextAutoPtr statusAreaStateCalc{nullptr};   // "Get ( StatusAreaState )"
    fmx::TextAutoPtr layoutViewStateCalc{nullptr};   // "Get ( LayoutViewState )"
    fmx::TextAutoPtr fileNameCalc{nullptr};          // "Get ( FileName )"
    fmx::TextAutoPtr urlRequestCalc{nullptr};        // the URL calculation
    fmx::TextAutoPtr sqlErrText{nullptr};            // SQLite's message of the last execute or select
    const char* openDatabaseName = nullptr;          // name of the last opened database; not owned
    int32_t sqlStatus = 0;                           // layer status of the last access-layer call
    uint16_t rowSeparator = 0;                       // unit after every row of a result text (13)
    uint16_t columnSeparator = 0;                    // unit between the cells of a row (124)
    fmx::TextAutoPtr triggerDbPath{nullptr};         // full path of the trigger database file
    fmx::TextAutoPtr pidText{nullptr};               // this process's id as decimal text
};

extern GlobalVars gVars;
