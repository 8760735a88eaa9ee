#pragma once
// VISA resource strings, the field's names for instruments on a network:
//   TCPIP[board]::HOST[::LAN device name]::INSTR   VXI-11 (device "inst0" when not given)
//   TCPIP[board]::HOST::PORT::SOCKET               a raw SCPI socket
// Keywords in any letter case, as VISA takes them; HOST an IPv4 address, a host name or an
// IPv6 address in brackets; the board number is read and then plays no part.

#include "core/link/endpoint.h"
#include "core/result.h"

#include <string>
#include <string_view>

namespace vorn::link {

inline constexpr std::string_view kDefaultLanDevice = "inst0";

struct Resource {
    enum Kind { Instr, Socket };
    Kind kind = Instr;
    // The host; its port the raw socket's for Socket, the portmapper's for Instr.
    net::TcpEndpoint host;
    std::string device = std::string(kDefaultLanDevice); // Instr only
    friend bool operator==(const Resource&, const Resource&) = default;
};

// The resource, or BadArgument with the reason in words as the detail.
Result<Resource> parseResource(std::string_view text);

// As VISA prints it: "TCPIP0::192.168.1.20::inst0::INSTR", "TCPIP0::[::1]::5025::SOCKET".
std::string resourceText(const Resource& resource);

} // namespace vorn::link
