#include "core/port/ipv4.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn::net::parseIPv4;
using Bytes = std::array<std::uint8_t, 4>;

TEST(ParseIPv4, EachPieceIsDecimalWhateverItsLeadingZeros)
{
    const struct {
        std::string text;
        Bytes bytes;
    } good[] = {
        {"127.0.0.1", {127, 0, 0, 1}},
        {"010.0.0.1", {10, 0, 0, 1}}, // never octal
        {"001.002.003.004", {1, 2, 3, 4}},
        {"0.0.0.0", {0, 0, 0, 0}},
        {"255.255.255.255", {255, 255, 255, 255}},
        {"0000000000000000000255.0.0.08", {255, 0, 0, 8}},
    };
    for (const auto& c : good)
        EXPECT_EQ(parseIPv4(c.text), c.bytes) << c.text;
}

TEST(ParseIPv4, RefusesAnythingButFourPiecesOfDigitsUpTo255)
{
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1..3.4", ".1.2.3", "1.2.3.", "256.0.0.1", "1.2.3.4 ", " 1.2.3.4",
                            "1.2.3.-4", "0x7f.0.0.1", "1.2.3.4a", "localhost", "1.2.3.1000000000000000000000000000000"})
        EXPECT_FALSE(parseIPv4(bad)) << bad;
}

} // namespace
