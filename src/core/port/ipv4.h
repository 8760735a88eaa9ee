#pragma once
// Dotted-decimal IPv4 addresses as people type them: each of the four pieces is read in
// base 10 whatever leading zeros it has ("010.0.0.1" is 10.0.0.1, never octal 8.0.0.1,
// as the C library's parsers would have it or refuse it).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::net {

// The four bytes, first piece first; nullopt unless the text is exactly four non-empty
// runs of ASCII digits, each of value 0 to 255 (any length), joined by dots.
std::optional<std::array<std::uint8_t, 4>> parseIPv4(std::string_view text);

} // namespace vorn::net
