// Construction and destruction of the global state block. The handles are
// default-constructed in member order, each making its host object; a host
// failure on the way leaves the constructor, and the handles already built are
// then deleted in reverse. The destructor deletes them in the reverse member
// order. The object itself is defined with the other module globals in
// core/ModuleGlobals.cpp, which fixes the load order.
#include "core/GlobalVars.h"

GlobalVars::GlobalVars() = default;

// A handle that holds nothing is skipped. A failed delete is not raised: nobody could catch
// it at unload, and the remaining members are still deleted.
GlobalVars::~GlobalVars() = default;
