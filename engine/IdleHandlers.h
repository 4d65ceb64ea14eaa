// The three idle handlers and the event pass.
#pragma once

void SafeIdle();
void SemiSafeIdle(unsigned char level);
void UnsafeIdle();
// One event pass: the trigger database poll, then the window watchers.
void CheckEvents();
