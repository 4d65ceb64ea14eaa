// The one global state block of the plug-in: the words the calculation
// functions accept, the constant texts and calculations of the engine, the
// seven window-state triggers, alarms, idle timers and counters, the last error,
// the access layer's status and separators, and this process's identity in the
// trigger database. Members are in their fixed order; the handles are built at
// load in that order, each by its own default construction, and destroyed in
// reverse at unload.
#pragma once

#include <cstdint>

#include "core/FMXHandles.h"

// One window-state trigger.
struct WindowTrigger {
    fmx::DataAutoPtr scriptName;                // script to start; empty text: trigger off
    fmx::DataAutoPtr fileName;                  // its file; empty: "Get ( FileName )" at the start
    fmx::DataAutoPtr scriptParameter;           // parameter (stored as text by the setters)
    uint32_t scriptControl = 0;                 // 0 halt, 1 exit, 2 resume, 3 pause
};

struct GlobalVars {
    GlobalVars();   // builds every handle in member order; undoes what it built on a failure
    ~GlobalVars();  // deletes the handles in reverse member order
    GlobalVars(const GlobalVars&) = delete;
    GlobalVars& operator=(const GlobalVars&) = delete;

    fmx::TextAutoPtr haltKeyword;                    // "halt": script control 0
    fmx::TextAutoPtr exitKeyword;                    // "exit": 1
    fmx::TextAutoPtr resumeKeyword;                  // "resume": 2
    fmx::TextAutoPtr pauseKeyword;                   // "pause": 3, the default
    fmx::TextAutoPtr safeIdleKeyword;                // "safeidle"
    fmx::TextAutoPtr semiSafeIdleKeyword;            // "semisafeidle"
    fmx::TextAutoPtr unsafeIdleKeyword;              // "unsafeidle"
    fmx::TextAutoPtr userIdleKeyword;                // "useridle": host idle level 0
    fmx::TextAutoPtr userNotIdleKeyword;             // "usernotidle": 1
    fmx::TextAutoPtr scriptPausedKeyword;            // "scriptpaused": 2
    fmx::TextAutoPtr scriptRunningKeyword;           // "scriptrunning": 3
    fmx::TextAutoPtr unsafeKeyword;                  // "unsafe": 4
    fmx::TextAutoPtr userIdleEval;                   // trigger evaluation of host idle level 0
    fmx::TextAutoPtr userNotIdleEval;                // ... level 1
    fmx::TextAutoPtr scriptPausedEval;               // ... level 2
    fmx::TextAutoPtr scriptRunningEval;              // ... level 3
    fmx::TextAutoPtr unsafeEval;                     // ... level 4
    WindowTrigger windowNameTrigger;
    WindowTrigger windowSizeTrigger;
    WindowTrigger windowMovedTrigger;
    WindowTrigger windowZoomedTrigger;
    WindowTrigger textRulerTrigger;
    WindowTrigger statusBarTrigger;
    WindowTrigger layoutViewTrigger;
    fmx::TextAutoPtr lastWindowPosition;             // last seen result of windowPositionCalc
    fmx::TextAutoPtr lastWindowSize;                 // ... windowSizeCalc
    fmx::TextAutoPtr lastWindowName;                 // ... windowNameCalc
    fmx::TextAutoPtr lastWindowZoomLevel;            // ... windowZoomLevelCalc
    fmx::TextAutoPtr lastTextRulerVisible;           // ... textRulerVisibleCalc
    fmx::TextAutoPtr lastStatusAreaState;            // ... statusAreaStateCalc
    fmx::TextAutoPtr lastLayoutViewState;            // ... layoutViewStateCalc
    uint8_t pluginDisabled = 0;                      // 1: script starts and event passes off
    uint8_t triggerLogEnabled = 0;                   // 1: each trigger run writes a log row
    fmx::TextAutoPtr userIdleAlarm;                  // alarm flag of host idle level 0: "1" armed
    fmx::TextAutoPtr userNotIdleAlarm;               // ... level 1
    fmx::TextAutoPtr scriptPausedAlarm;              // ... level 2
    fmx::TextAutoPtr scriptRunningAlarm;             // ... level 3
    fmx::TextAutoPtr unsafeAlarm;                    // ... level 4
    fmx::FixPtAutoPtr safeIdleCounter;               // passes of SafeIdle
    fmx::FixPtAutoPtr semiSafeIdleCounter;           // passes of SemiSafeIdle
    fmx::FixPtAutoPtr unsafeIdleCounter;             // passes of UnsafeIdle
    int32_t scriptErrNum = 0;                        // last error number
    fmx::TextAutoPtr scriptErrText;                  // last error text
    int64_t ticksPerSecond = 0;                      // 60 after initialise; low 32 bits are used
    int64_t safeIdleInterval = 0;                    // idle timer of SafeIdle, in ticks
    int64_t semiSafeIdleInterval = 0;                // ... SemiSafeIdle
    int64_t unsafeIdleInterval = 0;                  // ... UnsafeIdle
    uint8_t inSafeIdle = 0;                          // re-entry guard of SafeIdle
    uint8_t inSemiSafeIdle = 0;                      // ... SemiSafeIdle
    uint8_t inUnsafeIdle = 0;                        // ... UnsafeIdle
    fmx::TextAutoPtr idleModeName;                   // "safeIdle" or "semiSafeIdle": handler entered last
    fmx::TextAutoPtr emptyText;                      // constant: the empty text
    fmx::TextAutoPtr trueText;                       // constant "1"
    fmx::TextAutoPtr falseText;                      // constant "0"
    fmx::FixPtAutoPtr zeroFixPt;                     // constant 0
    fmx::TextAutoPtr unwatchedWindowMode;            // "4": window mode that skips the watchers
    fmx::TextAutoPtr windowModeCalc;                 // "Get ( WindowMode )"
    fmx::TextAutoPtr windowSizeCalc;                 // width and height
    fmx::TextAutoPtr windowPositionCalc;             // top and left
    fmx::TextAutoPtr windowNameCalc;                 // "Get ( WindowName )"
    fmx::TextAutoPtr windowZoomLevelCalc;            // "Get ( WindowZoomLevel )"
    fmx::TextAutoPtr textRulerVisibleCalc;           // "Get ( TextRulerVisible )"
    fmx::TextAutoPtr statusAreaStateCalc;            // "Get ( StatusAreaState )"
    fmx::TextAutoPtr layoutViewStateCalc;            // "Get ( LayoutViewState )"
    fmx::TextAutoPtr fileNameCalc;                   // "Get ( FileName )"
    fmx::TextAutoPtr urlRequestCalc;                 // the URL calculation
    fmx::TextAutoPtr sqlErrText;                     // SQLite's message of the last execute or select
    const char* openDatabaseName = nullptr;          // name of the last opened database; not owned
    int32_t sqlStatus = 0;                           // layer status of the last access-layer call
    uint16_t rowSeparator = 0;                       // unit after every row of a result text (13)
    uint16_t columnSeparator = 0;                    // unit between the cells of a row (124)
    fmx::TextAutoPtr triggerDbPath;                  // full path of the trigger database file
    fmx::TextAutoPtr pidText;                        // this process's id as decimal text
};

extern GlobalVars gVars;
