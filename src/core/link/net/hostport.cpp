#include "core/link/net/hostport.h"

#include "core/digits.h"
#include "core/link/net/socket.h"
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vorn::link::net {
namespace {

// Characters no host holds: controls, spaces of any script, and what ill-formed UTF-8 became.
bool unfitForAHost(char32_t c)
{
    return c <= U' ' || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028
           || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfffd;
}

// A number as the C library's address parsers read a piece: decimal, octal or 0x hex.
bool isCNumber(std::u32string_view piece)
{
    if (piece.size() > 1 && piece[0] == U'0' && (piece[1] == U'x' || piece[1] == U'X'))
        return std::all_of(piece.begin() + 2, piece.end(),
                           [](char32_t c) { return c < 0x80 && std::isxdigit(static_cast<int>(c)); });
    return !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char32_t c) {
        return text::decimalDigitValue(c).has_value();
    });
}

// A name for the resolver. Its last label is never a number (RFC 1123): the address
// grammar of endpoint.h alone decides what is an IPv4 address, so "1.2.3" or "1.2.3.256"
// are refused rather than read as the C library would.
bool isHostName(std::u32string_view name)
{
    if (name.ends_with(U'.'))
        name.remove_suffix(1); // the root, as in "scope-3.lab."
    const auto dot = name.rfind(U'.');
    const auto last = dot == std::u32string_view::npos ? name : name.substr(dot + 1);
    return !name.empty() && name.find(U"..") == std::u32string_view::npos && !name.starts_with(U'.')
           && !isCNumber(last);
}

} // namespace

// Colons and brackets are ASCII, so the UTF-8 text splits as is.
std::optional<TcpEndpoint> parseHostPort(const std::string& text, std::uint16_t defaultPort)
{
    const std::u32string points = text::utf8ToCodePoints(text);
    if (points.empty() || std::any_of(points.begin(), points.end(), unfitForAHost))
        return std::nullopt;
    const std::string_view all(text);
    std::string_view host = all;
    std::string_view rest;
    const bool bracketed = all.starts_with('[');
    if (bracketed) {
        const auto close = all.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = all.substr(1, close - 1);
        rest = all.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
    } else {
        const auto colon = all.find(':');
        if (colon != all.rfind(':'))
            return std::nullopt; // an IPv6 address without brackets: its last piece or a port?
        host = all.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : all.substr(colon);
    }
    const auto port =
        rest.empty() ? std::optional<std::uint16_t>(defaultPort) : parsePort(text::utf8ToCodePoints(rest.substr(1)));
    if (!port)
        return std::nullopt;
    if (bracketed)
        return isIpv6Address(std::string(host)) ? std::optional(TcpEndpoint{{}, *port, std::string(host)})
                                                : std::nullopt;
    const std::u32string hostPoints = text::utf8ToCodePoints(host);
    if (const auto address = parseAddress(hostPoints))
        return TcpEndpoint{*address, *port};
    if (!isHostName(hostPoints))
        return std::nullopt;
    return TcpEndpoint{{}, *port, std::string(host)};
}

} // namespace vorn::link::net
