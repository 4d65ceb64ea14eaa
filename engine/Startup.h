// Start-up texts and calculations, the engine's share of the shutdown, and the
// plain script start used by the engine.
#pragma once

#include "core/FMXHandles.h"

// Fills the keywords, constant texts and calculations of gVars; always true.
bool Startup();
// Closes the URL listener, then removes this process's status row.
void Shutdown();
// Starts `script` of `file` with control 3 and `parameter` (or none); answers the host's code.
int16_t Velcast(const fmx::Text* file, const fmx::Text* script, const fmx::Data* parameter);
