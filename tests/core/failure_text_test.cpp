// The words of a link or save failure: one sentence per reason, with what to do.
#include "core/failure_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every reason has its own sentence; the ones a person can act on say what to do.
TEST(FailureText, EachReasonHasItsOwnSentence)
{
    using vorn::Failure;
    const std::vector<Failure> all = {
        Failure::NotOpen,
        Failure::Refused,
        Failure::Unresolved,
        Failure::ConnectTimedOut,
        Failure::SendTimedOut,
        Failure::NoReply,
        Failure::PeerClosed,
        Failure::NotABlock,
        Failure::Unterminated,
        Failure::DeviceNotFound,
        Failure::AccessDenied,
        Failure::Busy,
        Failure::Unplugged,
        Failure::TransferTimedOut,
        Failure::Stalled,
        Failure::NeedsDriver,
        Failure::UsbtmcError,
        Failure::HislipError,
        Failure::EmptyReply,
        Failure::ProtocolError,
        Failure::NoService,
        Failure::InstrumentRefused,
        Failure::Cancelled,
        Failure::NotWritable,
        Failure::WriteFailed,
    };
    std::set<std::string> seen;
    for (const Failure f : all) {
        // A wait's failure names the limit its detail gives; with none, its usual one.
        const bool wait = f == Failure::ConnectTimedOut || f == Failure::SendTimedOut || f == Failure::NoReply
                          || f == Failure::TransferTimedOut;
        const std::string sentence = vorn::describeFailure(f, "X", wait ? "" : "E");
        EXPECT_TRUE(seen.insert(sentence).second) << static_cast<int>(f);
        EXPECT_NE(sentence, "the link to X failed") << static_cast<int>(f);
    }
    // The reasons no caller meets share one plain sentence.
    for (const Failure f : {Failure::ArgumentTooLong, Failure::BadArgument, Failure::NameTaken, Failure::Failed})
        EXPECT_EQ(vorn::describeFailure(f, "X", "E"), "the link to X failed") << static_cast<int>(f);
    // The limit that passed, not the usual one.
    EXPECT_EQ(vorn::describeFailure(Failure::NoReply, "X", "2 s"), "no reply from X within 2 s");
    EXPECT_EQ(vorn::describeFailure(Failure::TransferTimedOut, "X", "0.3 s"), "no reply from X within 0.3 s");
    EXPECT_EQ(vorn::describeFailure(Failure::AccessDenied, "USB index 0"),
              "permission denied on the USB device: install udev/60-vorn-scope.rules (see README)");
    EXPECT_EQ(vorn::describeFailure(Failure::ConnectTimedOut, "192.168.1.20:5025"),
              "no answer from 192.168.1.20:5025 within 3 s: check the address and the network");
    EXPECT_EQ(vorn::describeFailure(Failure::Unresolved, "scope-9.invalid:5025", "scope-9.invalid"),
              "the name scope-9.invalid was not found: check the name and the network");
    EXPECT_EQ(vorn::describeFailure(Failure::NotABlock, "h", std::string("\x01x", 2)),
              "the reply is neither a block nor an image (starts with byte 0x01)");
    EXPECT_EQ(vorn::describeFailure(Failure::NotABlock, "h", ""),
              "the reply is neither a block nor an image (it is empty)");
    EXPECT_EQ(vorn::describeFailure(Failure::InstrumentRefused, "TCPIP0::h::inst0::INSTR",
                                    "the device is locked by another link (VXI-11 error 11)"),
              "TCPIP0::h::inst0::INSTR refused: the device is locked by another link (VXI-11 error 11)");
    EXPECT_EQ(vorn::describeFailure(Failure::Cancelled, "192.168.1.20:5025"),
              "interrupted: the link to 192.168.1.20:5025 was given up");
}

// A reply's first byte goes into a console line: only a printable ASCII one as itself, any
// other (a control byte, DEL, the lead byte of a UTF-8 character, a byte of no text at all)
// by its value, so that the line stays readable text whatever the reply held.
TEST(FailureText, AReplysFirstByteIsShownAsReadableText)
{
    const struct {
        std::string reply;
        const char* shown;
    } cases[] = {
        {"ERR -113\n", "starts with 'E'"},
        {" 1", "starts with ' '"},
        {"~", "starts with '~'"},
        {std::string("\0#", 2), "starts with byte 0x00"},
        {"\x1b[2J", "starts with byte 0x1b"},
        {"\x1f", "starts with byte 0x1f"},
        {"\x7f", "starts with byte 0x7f"},
        {"\x80", "starts with byte 0x80"},
        {"\xe4\xb8\xad", "starts with byte 0xe4"}, // "中"
        {"\xff\xd8\xff", "starts with byte 0xff"}, // a JPEG
    };
    for (const auto& c : cases)
        EXPECT_EQ(vorn::describeFailure(vorn::Failure::NotABlock, "h", c.reply),
                  std::string("the reply is neither a block nor an image (") + c.shown + ")")
            << static_cast<int>(static_cast<unsigned char>(c.reply[0]));
    std::vector<int> shownRaw;
    for (int b = 0; b < 256; ++b) {
        const std::string sentence =
            vorn::describeFailure(vorn::Failure::NotABlock, "h", std::string(1, static_cast<char>(b)) + "rest");
        if (std::any_of(sentence.begin(), sentence.end(), [](char c) { return c < 0x20 || c >= 0x7f; }))
            shownRaw.push_back(b);
    }
    EXPECT_EQ(shownRaw, std::vector<int>{}) << "first bytes that leave the sentence unreadable";
}

// Waits as people read them: whole seconds bare, a fraction to the millisecond without
// trailing zeros.
TEST(FailureText, AWaitReadsAsSeconds)
{
    using std::chrono::milliseconds;
    const std::pair<milliseconds, const char*> cases[] = {
        {milliseconds(0), "0 s"},         {milliseconds(1), "0.001 s"},    {milliseconds(5), "0.005 s"},
        {milliseconds(50), "0.05 s"},     {milliseconds(100), "0.1 s"},    {milliseconds(250), "0.25 s"},
        {milliseconds(999), "0.999 s"},   {milliseconds(1000), "1 s"},     {milliseconds(1001), "1.001 s"},
        {milliseconds(1050), "1.05 s"},   {milliseconds(1500), "1.5 s"},   {milliseconds(10000), "10 s"},
        {milliseconds(12340), "12.34 s"}, {milliseconds(600000), "600 s"},
    };
    for (const auto& [wait, text] : cases)
        EXPECT_EQ(vorn::secondsText(wait), text) << wait.count() << " ms";
}

} // namespace
