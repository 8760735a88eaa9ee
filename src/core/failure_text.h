#pragma once
// The one place that words a failure for a person (of a link, a save or the search for
// instruments): one plain sentence naming the reason and, where there is something to do,
// what to do. vorn-scpi's failure lines and the window's console lines say it.

#include "core/result.h"

#include <chrono>
#include <string>

namespace vorn {

// A wait as people read it: "10 s", "1.5 s".
std::string secondsText(std::chrono::milliseconds wait);

// where: the instrument as the person named it ("192.168.1.20:5025", "USB index 2 (QEX
// scope)"), or the folder or file for the reasons of files; detail: what the failure saw
// (the first bytes of a reply that is no block, the system's reason, the limit a wait passed).
std::string describeFailure(Failure why, const std::string& where, const std::string& detail = {});

// A search that did not run to its end: Cancelled, or no socket could be made (detail: the
// system's reason).
std::string describeSearchFailure(Failure why, const std::string& detail);

} // namespace vorn
