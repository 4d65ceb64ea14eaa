// SQLite access layer: placeholder until the trigger database lands.
#include "engine/SQLiteLayer.h"

listhead* gDatabaseList = nullptr;
listhead* gQueryList = nullptr;

listhead* MakeNewList() { return nullptr; }
