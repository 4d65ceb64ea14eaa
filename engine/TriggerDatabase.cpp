// Trigger database: placeholder until it lands.
#include "engine/TriggerDatabase.h"

bool InitialiseScriptDB() { return true; }
void RemovePID() {}
