// The event trigger polling pass.
#pragma once

// One pass over this process's due event triggers.
void ProcessIn();
