// USBTMC's bulk messages without a bus: the Bulk-OUT headers byte for byte as the class lays
// them out, and a Bulk-IN header reader that takes only the answer to the request made.

#include "core/link/usb/usbtmc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vorn::link;
using namespace vorn::link::usb;

std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values)
        s += static_cast<char>(v);
    return s;
}

TEST(UsbtmcOut, AMessageIsItsHeaderItsDataAndPaddingToFourBytes)
{
    EXPECT_EQ(usbtmc::devDepMsgOut(1, "*IDN?\n", true),
              bytes({1, 1, 0xfe, 0, 6, 0, 0, 0, 1, 0, 0, 0}) + "*IDN?\n" + bytes({0, 0}));
    EXPECT_EQ(usbtmc::devDepMsgOut(0x5b, "abcd", false), bytes({1, 0x5b, 0xa4, 0, 4, 0, 0, 0, 0, 0, 0, 0}) + "abcd");
    EXPECT_EQ(usbtmc::devDepMsgOut(7, std::string(70000, 'x'), true).substr(4, 4), bytes({0x70, 0x11, 0x01, 0}));
    EXPECT_EQ(usbtmc::requestDevDepMsgIn(2, 0x100000), bytes({2, 2, 0xfd, 0, 0, 0, 0x10, 0, 0, 0, 0, 0}));
}

TEST(UsbtmcOut, TagsRunFromOneTo255AndNeverZero)
{
    EXPECT_EQ(usbtmc::nextTag(1), 2);
    EXPECT_EQ(usbtmc::nextTag(254), 255);
    EXPECT_EQ(usbtmc::nextTag(255), 1);
    EXPECT_EQ(usbtmc::nextTag(0), 1);
}

TEST(UsbtmcIn, TheHeaderOfTheAnswerIsTakenAndNoOther)
{
    const std::string good = bytes({2, 9, 0xf6, 0, 0x10, 0, 0, 0, 1, 0, 0, 0});
    const auto in = usbtmc::readMsgIn(good, 9, 1024);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->size, 16u);
    EXPECT_TRUE(in->eom);
    EXPECT_FALSE(usbtmc::readMsgIn(bytes({2, 9, 0xf6, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}), 9, 1024)->eom);

    const struct {
        const char* what;
        std::string header;
    } refused[] = {
        {"cut short", good.substr(0, 11)},
        {"another MsgID", bytes({1, 9, 0xf6, 0, 0x10, 0, 0, 0, 1, 0, 0, 0})},
        {"another bTag", bytes({2, 8, 0xf7, 0, 0x10, 0, 0, 0, 1, 0, 0, 0})},
        // Each byte alone gives it away: the inverse is the asked bTag's, the bTag is not.
        {"another bTag beside the asked one's inverse", bytes({2, 8, 0xf6, 0, 0x10, 0, 0, 0, 1, 0, 0, 0})},
        {"a bTagInverse that is not", bytes({2, 9, 0xf7, 0, 0x10, 0, 0, 0, 1, 0, 0, 0})},
        {"a reserved byte set", bytes({2, 9, 0xf6, 1, 0x10, 0, 0, 0, 1, 0, 0, 0})},
        {"more than asked for", bytes({2, 9, 0xf6, 0, 0x01, 0x04, 0, 0, 1, 0, 0, 0})},
        {"an attribute no class has", bytes({2, 9, 0xf6, 0, 0x10, 0, 0, 0, 5, 0, 0, 0})},
        {"a reserved byte after the attributes", bytes({2, 9, 0xf6, 0, 0x10, 0, 0, 0, 1, 0, 7, 0})},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(usbtmc::readMsgIn(r.header, 9, 1024)) << r.what;
    EXPECT_TRUE(usbtmc::readMsgIn(bytes({2, 9, 0xf6, 0, 0, 4, 0, 0, 1, 0, 0, 0}), 9, 1024)) << "exactly as asked";
}

TEST(UsbtmcCapabilities, AreTheClassesOnlyAsASuccessfulReplyOfTheirLength)
{
    std::string reply = bytes({1, 0, 0, 1, 0x02, 0x01}) + std::string(18, '\0');
    EXPECT_TRUE(usbtmc::isCapabilities(reply));
    EXPECT_FALSE(usbtmc::isCapabilities(reply.substr(0, 23)));
    EXPECT_FALSE(usbtmc::isCapabilities(reply + '\0'));
    reply[0] = '\x80'; // STATUS_FAILED
    EXPECT_FALSE(usbtmc::isCapabilities(reply));
}

} // namespace
