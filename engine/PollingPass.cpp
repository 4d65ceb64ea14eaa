// Event trigger polling pass: placeholder until it lands.
#include "engine/PollingPass.h"

void ProcessIn() {}
