// Script URL listener: placeholder until it lands.
#include "listener/Listener.h"

fmx::TextAutoPtr ChangeMacListeningPort(int) { return fmx::TextAutoPtr(); }
void CloseListener() {}
void AcceptSocket() {}
