// The three idle handlers and the event pass. The entry point hands each idle
// message to one handler by host idle level: 0 SafeIdle, 4 UnsafeIdle, any other
// SemiSafeIdle. A handler makes a pass once its tick deadline has come: it counts
// the pass, runs the event pass (safe and semi-safe only) and evaluates the armed
// alarm of the level; the next deadline is its idle timer after the pass ends.
#pragma once

// Polls the listener, then makes a pass when due: event pass, count, level 0's alarm.
void SafeIdle();
// Polls the listener, then makes a pass when due: count, event pass, the alarm of
// level 1, 2 or 3 (levels 5 and above have none).
void SemiSafeIdle(unsigned char level);
// Makes a pass when due: count, level 4's alarm (the environment is filled only for it).
void UnsafeIdle();
// One event pass while the plug-in is enabled: the trigger database poll, then the
// window watchers unless the window mode is "4". A call made while another event
// pass is under way (from a nested idle message) returns at once.
void CheckEvents();
