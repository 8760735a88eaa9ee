#pragma once
// The search's "*IDN?" probes: every entry asked on its raw SCPI port and, beside it, over
// HiSLIP where it announced a HiSLIP server and over VXI-11 where it answered the
// portmapper broadcast, all in parallel. The answers count in that order (the raw socket,
// HiSLIP, VXI-11), so an entry's identity is known once a link has told it and every link
// before it has ended without it; the probes still waiting on its other links are ended
// then, and the probes end as soon as every entry's is known.

#include "core/cancel.h"
#include "core/link/vxi11/oncrpc.h"
#include "discovery/search.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace vorn::discovery {

// Gives each entry its identity and resource (see Found). Returns once every entry's
// identity is known, every probe has ended or `until` has passed; false, within about twice
// kCancelCheck, when the flag (may be null) is raised. portmapperPort: where VXI-11 is
// asked, 111 but for a test's own server on loopback.
bool identify(std::vector<Found>& found, std::chrono::steady_clock::time_point until, const CancelFlag* cancel,
              std::uint16_t portmapperPort = link::vxi11::rpc::kPortmapperPort);

} // namespace vorn::discovery
