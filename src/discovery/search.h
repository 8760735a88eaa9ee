#pragma once
// The search for instruments on the local network: a VXI-11 portmapper broadcast and
// one-shot mDNS queries on every interface at once, the answers merged into one entry per
// address, and every address asked "*IDN?" on its raw SCPI port and, where it announced a
// HiSLIP server or answered the broadcast, over HiSLIP or VXI-11 too, all in parallel.
//
// Safe by design: it sends only to the broadcast and mDNS addresses of the machine's own
// interfaces, a bounded number of packets, and connects only to addresses that answered.
// Blocking: half its limit for the answers (it cannot know that no more are coming), then
// until every entry's identity is known (probes.h), at most the rest of the limit; a
// raised cancel flag ends it within about twice kCancelCheck.

#include "core/cancel.h"
#include "core/instrument/identity.h"
#include "core/link/net/endpoint.h"
#include "core/link/resource.h"
#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::discovery {

inline constexpr std::chrono::milliseconds kDefaultLimit{1500};

// How an entry was found; an instrument may answer both.
enum Method : unsigned { Vxi11 = 1, Mdns = 2 };
// "VXI-11", "mDNS", "VXI-11+mDNS".
std::string methodsText(unsigned methods);

struct Found {
    link::net::Octets address{};
    std::uint16_t port = 0;   // the raw SCPI port: the SRV port of _scpi-raw._tcp, else 5025
    std::uint16_t hislipPort = 0; // the SRV port of _hislip._tcp; 0: none announced
    unsigned methods = 0;     // Method bits
    std::string instance;     // the first mDNS instance name announced for it, if any
    std::optional<instrument::Identity> identity; // nullopt: no answer to *IDN? in time
    // The VISA resource string of the link that gave the identity (the raw socket before
    // HiSLIP before VXI-11 where several did); without one, of the link that found it: the
    // HiSLIP server mDNS announced, else the raw socket mDNS announced, else VXI-11.
    link::Resource resource;
    friend bool operator==(const Found&, const Found&) = default;
};

struct Findings {
    std::vector<Found> found;    // sorted by address
    std::size_t interfaces = 0;  // searched on
    std::size_t packetsSent = 0; // UDP datagrams
    std::size_t packetsReceived = 0;
};

// Cancelled when the flag (may be null) was raised; Failed (detail: the system's reason)
// when no socket could be made. No interface is not a failure: nothing is found.
Result<Findings> search(std::chrono::milliseconds limit = kDefaultLimit, const CancelFlag* cancel = nullptr);

} // namespace vorn::discovery
