// Controls of the Foundation and AppKit stand-ins for the stand-in host and
// tests: the host's outermost autorelease pool, a count of live objects, the
// panels shown and the answers they are to get. The bundle's compile line
// does not see this folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define ALERTSIM_API __attribute__((visibility("default")))

namespace macsim {

// Releases every reference autoreleased with no pool of the caller's own; the host calls it
// after each message and each evaluation, as the real event loop drains its pool.
ALERTSIM_API void DrainAutoreleasePool();
ALERTSIM_API uint64_t PendingAutoreleased();  // references waiting in the outermost pool
ALERTSIM_API uint64_t LiveNSObjects();        // Foundation objects made and not yet deleted

// One panel, as it was put up.
struct AlertPanel {
    std::string style;                  // "plain", "critical" or "informational"
    std::string title;                  // UTF-8; nil gives ""
    std::string message;                // the formatted message; a nil format gives ""
    std::array<std::string, 3> buttons; // default ("OK" for nil), alternate, other ("" for nil)
    long answer = 1;                    // what the panel answers
};

// Queues what the next panel answers (1 default, 0 alternate, -1 other, or any other value);
// panels take the queue in order, and answer 1 when it is empty.
ALERTSIM_API void QueueAlertAnswer(long answer);
ALERTSIM_API void ClearAlertAnswers();
// Every panel shown since load (or ClearAlertPanels), in order.
ALERTSIM_API std::vector<AlertPanel> AlertPanels();
ALERTSIM_API void ClearAlertPanels();
// Calls `listener` for each panel while it is up (its answer already chosen), before the panel
// function returns; code run from it runs while the panel waits. Listeners are called in the
// order they were added.
ALERTSIM_API void OnAlertPanel(std::function<void(const AlertPanel&)> listener);
ALERTSIM_API void ClearAlertListeners();

}  // namespace macsim
