// The seven window watchers: each compares the text of one window state with the
// last one it saw and, when it changed and its trigger has a script, starts that
// script once. Only the event pass calls them, after filling the engine's
// environment, in the order: name, moved, zoomed, text ruler, layout view,
// status area, size.
#pragma once

// Window name. When it starts its script it takes the six other states as their new
// baselines; answers true exactly then (the event pass ends there).
bool CheckWindowNameChanged();
// Window top and left; the host's answer to the start becomes the last error number.
void CheckWindowMoved();
// Zoom level; as CheckWindowMoved.
void CheckWindowZoomed();
// Text ruler visibility; as CheckWindowMoved.
void CheckTextRulerTriggered();
// Layout view state; as CheckWindowMoved.
void CheckLayoutViewStateChanged();
// Status area state. When it starts its script it takes the window size as the size
// baseline; answers true exactly then (the event pass ends there).
bool CheckStatusArea();
// Window width and height; as CheckWindowMoved.
void CheckWindowResized();
