// The host entry point and what it keeps between messages.
#pragma once

#include <cstdint>

#include "core/ExternCallRecord.h"

// The one exported symbol: the host calls it with a call record for every message.
extern "C" __attribute__((visibility("default"))) void FMExternCallProc(ExternCallRecord* record);

// 1 after a successful initialise message, 0 again at shutdown; idle messages need 1.
extern uint8_t gPlugInInitialized;

// The bundle reference of the most recent call record.
void* GetPluginBundle();
