#include "core/link/net/endpoint.h"

#include "core/digits.h"

#include <vector>

namespace vorn::link::net {
namespace {

constexpr std::uint32_t kMaxOctet = 255;
constexpr std::uint32_t kMaxPort = 65535;

// The value of a non-empty run of decimal digits, when it is at most max.
std::optional<std::uint32_t> numberUpTo(std::u32string_view text, std::uint32_t max)
{
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char32_t c : text) {
        const auto digit = text::decimalDigitValue(c);
        if (!digit)
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(*digit);
        // Leading zeros keep the value at 0; stopping at the first excess means no overflow.
        if (value > max)
            return std::nullopt;
    }
    return value;
}

// The text cut at every dot: n dots give n + 1 pieces, empty ones included.
std::vector<std::u32string_view> pieces(std::u32string_view text)
{
    std::vector<std::u32string_view> out;
    for (;;) {
        const auto dot = text.find(U'.');
        out.push_back(text.substr(0, dot));
        if (dot == std::u32string_view::npos)
            return out;
        text.remove_prefix(dot + 1);
    }
}

} // namespace

std::string dottedDecimal(const Octets& address)
{
    std::string text;
    for (const std::uint8_t octet : address)
        text += (text.empty() ? "" : ".") + std::to_string(octet);
    return text;
}

std::string endpointText(const TcpEndpoint& endpoint)
{
    const std::string host = endpoint.host.empty()                          ? dottedDecimal(endpoint.address)
                             : endpoint.host.find(':') == std::string::npos ? endpoint.host
                                                                            : "[" + endpoint.host + "]";
    return host + ":" + std::to_string(endpoint.port);
}

std::optional<Octets> parseAddress(std::u32string_view text)
{
    const auto parts = pieces(text);
    if (parts.size() != 4)
        return std::nullopt;
    Octets address{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto octet = numberUpTo(parts[i], kMaxOctet);
        if (!octet)
            return std::nullopt;
        address[i] = static_cast<std::uint8_t>(*octet);
    }
    return address;
}

std::optional<std::uint16_t> parsePort(std::u32string_view text)
{
    const auto port = numberUpTo(text, kMaxPort);
    if (!port)
        return std::nullopt;
    return static_cast<std::uint16_t>(*port);
}

bool isAddressPrefix(std::u32string_view text)
{
    const auto parts = pieces(text);
    if (parts.size() > 4)
        return false;
    for (const auto part : parts)
        if (!part.empty() && !numberUpTo(part, kMaxOctet))
            return false;
    return true;
}

bool isPortPrefix(std::u32string_view text) { return text.empty() || parsePort(text).has_value(); }

} // namespace vorn::link::net
