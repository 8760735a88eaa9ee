#pragma once
// A TCP endpoint, and the one grammar for the address and port that people type
// (the window's fields, the command line's --tcp). A digit is any Unicode decimal digit
// (text::decimalDigitValue); a number is a non-empty run of them read in base 10 whatever
// its leading zeros ("010.0.0.1" is 10.0.0.1, never octal 8.0.0.1, as the C library's
// parsers would have it) and of any length. Only "." (U+002E) splits an address.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::link::net {

// The four bytes of an address, first piece first (network order).
using Octets = std::array<std::uint8_t, 4>;

// An IPv4 address and port, or (host not empty) a host name or IPv6 address that the
// system's resolver turns into addresses when the link opens.
struct TcpEndpoint {
    Octets address{};
    std::uint16_t port = 0;
    std::string host{}; // as typed, an IPv6 address without its brackets
    friend bool operator==(const TcpEndpoint&, const TcpEndpoint&) = default;
};

// "a.b.c.d", each piece in ASCII without leading zeros.
std::string dottedDecimal(const Octets& address);
// The endpoint as people write it: "a.b.c.d:port", "name:port", "[v6]:port".
std::string endpointText(const TcpEndpoint& endpoint);

// Exactly four numbers of 0 to 255 joined by dots.
std::optional<Octets> parseAddress(std::u32string_view text);
// One number of 0 to 65535.
std::optional<std::uint16_t> parsePort(std::u32string_view text);

// Whether typing may still lead to a complete address or port: the empty text, an
// address of at most four pieces of which the non-empty ones are numbers of 0 to 255,
// a port that is a number of 0 to 65535.
bool isAddressPrefix(std::u32string_view text);
bool isPortPrefix(std::u32string_view text);

} // namespace vorn::link::net
