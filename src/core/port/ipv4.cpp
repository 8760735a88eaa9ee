/*
 * Reads a dotted-decimal address in one pass, building a piece's value digit by digit and storing
 * it at the dot that ends it.
 */
#include "core/port/ipv4.h"

namespace vorn::net {

std::optional<std::array<std::uint8_t, 4>> parseIPv4(std::string_view text)
{
    std::array<std::uint8_t, 4> bytes{};
    std::size_t piece = 0;
    unsigned value = 0;
    bool digits = false;
    for (const char c : text) {
        if (c == '.') {
            // An empty piece, as in "1..2.3", or a fourth dot is refused.
            if (!digits || piece == 3)
                return std::nullopt;
            bytes[piece++] = static_cast<std::uint8_t>(value);
            value = 0;
            digits = false;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 255) // leading zeros keep it at 0, so it never overflows
                return std::nullopt;
            digits = true;
        } else {
            return std::nullopt;
        }
    }
    // No dot follows the last piece, so it is checked and stored here; "1.2.3" fails with piece at
    // 2.
    if (!digits || piece != 3)
        return std::nullopt;
    bytes[3] = static_cast<std::uint8_t>(value);
    return bytes;
}

} // namespace vorn::net
