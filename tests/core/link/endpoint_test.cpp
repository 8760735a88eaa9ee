// The one grammar of a TCP endpoint: what the window's fields and --tcp accept.

#include "core/link/net/endpoint.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using vorn::link::net::Octets;
using vorn::link::net::parseAddress;
using vorn::link::net::parsePort;

std::string traced(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text)
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "U+" + std::to_string(static_cast<unsigned>(c));
    return out;
}

TEST(Endpoint, AddressesAreFourDecimalPiecesOfAnyScriptUpTo255)
{
    const std::u32string thirtyZeros(30, U'0');
    const struct {
        std::u32string text;
        std::optional<Octets> address;
    } table[] = {
        {U"127.0.0.1", Octets{127, 0, 0, 1}},
        {U"010.0.0.1", Octets{10, 0, 0, 1}}, // never octal
        {U"001.002.003.004", Octets{1, 2, 3, 4}},
        {U"0.0.0.0", Octets{0, 0, 0, 0}},
        {U"255.255.255.255", Octets{255, 255, 255, 255}},
        {U"0000000000000000000255.0.0.08", Octets{255, 0, 0, 8}},
        {U"１９２.１６８.０.７", Octets{192, 168, 0, 7}},   // fullwidth
        {U"١٢٧.0.0.١", Octets{127, 0, 0, 1}},               // Arabic-Indic, mixed with ASCII
        {U"\U0001D7CF.\U0001D7D0.3.4", Octets{1, 2, 3, 4}}, // outside the BMP
        {thirtyZeros + U"1.2.3.4", Octets{1, 2, 3, 4}},
        {U"", std::nullopt},
        {U"1.2.3", std::nullopt},
        {U"1.2.3.4.5", std::nullopt},
        {U"1..3.4", std::nullopt},
        {U".1.2.3", std::nullopt},
        {U"1.2.3.", std::nullopt},
        {U"...", std::nullopt},
        {U"256.0.0.1", std::nullopt},
        {U"999.1.1.1", std::nullopt},
        {U"２５６.0.0.1", std::nullopt},
        {U"1.2.3.1" + thirtyZeros, std::nullopt}, // out of range, without overflow
        {U"1.2.3.4 ", std::nullopt},
        {U" 1.2.3.4", std::nullopt},
        {U"1. 2.3.4", std::nullopt},
        {U"1.2.3.-4", std::nullopt},
        {U"1.2.3.+4", std::nullopt},
        {U"0x7f.0.0.1", std::nullopt},
        {U"1.2.3.4a", std::nullopt},
        {U"localhost", std::nullopt},
        {U"1．2.3.4", std::nullopt}, // a fullwidth full stop does not split
        {U"².0.0.1", std::nullopt},  // numeric, but not a decimal digit
        {U"①.0.0.1", std::nullopt},
        {U"\uFFFD.0.0.1", std::nullopt},
    };
    for (const auto& row : table)
        EXPECT_EQ(parseAddress(row.text), row.address) << traced(row.text);
}

TEST(Endpoint, PortsAreOneDecimalNumberFrom0To65535)
{
    const struct {
        std::u32string text;
        std::optional<std::uint16_t> port;
    } table[] = {
        {U"0", 0},
        {U"00000", 0},
        {U"5025", 5025},
        {U"65535", 65535},
        {std::u32string(30, U'0') + U"65535", 65535},
        {U"５０２５", 5025},
        {U"\U0001D7D3\U0001D7CE\U0001D7D0\U0001D7D3", 5025}, // outside the BMP
        {U"", std::nullopt},
        {U"65536", std::nullopt},
        {U"70000", std::nullopt},
        {U"６５５３６", std::nullopt},
        {U"1" + std::u32string(30, U'0'), std::nullopt},
        {U"+1", std::nullopt},
        {U"-0", std::nullopt},
        {U" 1", std::nullopt},
        {U"1 ", std::nullopt},
        {U"1.0", std::nullopt},
        {U"²", std::nullopt},
    };
    for (const auto& row : table)
        EXPECT_EQ(parsePort(row.text), row.port) << traced(row.text);
}

TEST(Endpoint, DottedDecimalIsTheAddressWithoutLeadingZeros)
{
    EXPECT_EQ(vorn::link::net::dottedDecimal(*parseAddress(U"010.000.0.255")), "10.0.0.255");
}

} // namespace
