// Construction and destruction of the global state block. Each handle starts
// null and receives its object in member order; a host failure on the way
// leaves the constructor, and the member destructors then delete, in reverse,
// exactly the objects built so far. The object itself is defined with the
// other module globals in core/ModuleGlobals.cpp, which fixes the load order.
#include "core/GlobalVars.h"

GlobalVars::GlobalVars() {
    haltKeyword.renew();
    exitKeyword.renew();
    resumeKeyword.renew();
    pauseKeyword.renew();
    safeIdleKeyword.renew();
    semiSafeIdleKeyword.renew();
    unsafeIdleKeyword.renew();
    userIdleKeyword.renew();
    userNotIdleKeyword.renew();
    scriptPausedKeyword.renew();
    scriptRunningKeyword.renew();
    unsafeKeyword.renew();
    userIdleEval.renew();
    userNotIdleEval.renew();
    scriptPausedEval.renew();
    scriptRunningEval.renew();
    unsafeEval.renew();
    windowNameTrigger.scriptName.renew();
    windowNameTrigger.fileName.renew();
    windowNameTrigger.scriptParameter.renew();
    windowSizeTrigger.scriptName.renew();
    windowSizeTrigger.fileName.renew();
    windowSizeTrigger.scriptParameter.renew();
    windowMovedTrigger.scriptName.renew();
    windowMovedTrigger.fileName.renew();
    windowMovedTrigger.scriptParameter.renew();
    windowZoomedTrigger.scriptName.renew();
    windowZoomedTrigger.fileName.renew();
    windowZoomedTrigger.scriptParameter.renew();
    textRulerTrigger.scriptName.renew();
    textRulerTrigger.fileName.renew();
    textRulerTrigger.scriptParameter.renew();
    statusBarTrigger.scriptName.renew();
    statusBarTrigger.fileName.renew();
    statusBarTrigger.scriptParameter.renew();
    layoutViewTrigger.scriptName.renew();
    layoutViewTrigger.fileName.renew();
    layoutViewTrigger.scriptParameter.renew();
    lastWindowPosition.renew();
    lastWindowSize.renew();
    lastWindowName.renew();
    lastWindowZoomLevel.renew();
    lastTextRulerVisible.renew();
    lastStatusAreaState.renew();
    lastLayoutViewState.renew();
    userIdleAlarm.renew();
    userNotIdleAlarm.renew();
    scriptPausedAlarm.renew();
    scriptRunningAlarm.renew();
    unsafeAlarm.renew();
    safeIdleCounter.renew();
    semiSafeIdleCounter.renew();
    unsafeIdleCounter.renew();
    scriptErrText.renew();
    idleModeName.renew();
    emptyText.renew();
    trueText.renew();
    falseText.renew();
    zeroFixPt.renew();
    unwatchedWindowMode.renew();
    windowModeCalc.renew();
    windowSizeCalc.renew();
    windowPositionCalc.renew();
    windowNameCalc.renew();
    windowZoomLevelCalc.renew();
    textRulerVisibleCalc.renew();
    statusAreaStateCalc.renew();
    layoutViewStateCalc.renew();
    fileNameCalc.renew();
    urlRequestCalc.renew();
    sqlErrText.renew();
    triggerDbPath.renew();
    pidText.renew();
}

// The member destructors delete the handles in the reverse member order, skipping those
// that hold nothing. A failed delete is not raised: nobody could catch it at unload, and
// the remaining members are still deleted.
GlobalVars::~GlobalVars() = default;
