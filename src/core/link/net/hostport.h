#pragma once
// HOST[:PORT] as the command line takes it (--tcp): an IPv4 address in the address grammar
// of endpoint.h (digits of any script), an IPv6 address in brackets as the system reads
// it, or a host name that the link resolves when it opens.

#include "core/link/net/endpoint.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorn::link::net {

// The endpoint, or nullopt for text that is none of the three (a name's last label is
// never a number, so "1.2.3" is refused rather than read as the C library would).
std::optional<TcpEndpoint> parseHostPort(const std::string& text, std::uint16_t defaultPort);

} // namespace vorn::link::net
