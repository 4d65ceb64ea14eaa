// Idle handlers: placeholders until the idle engine lands.
#include "engine/IdleHandlers.h"

void SafeIdle() {}
void SemiSafeIdle(unsigned char) {}
void UnsafeIdle() {}
void CheckEvents() {}
