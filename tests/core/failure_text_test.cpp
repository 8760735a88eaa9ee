// The words of a link or save failure: one sentence per reason, with what to do.
#include "core/failure_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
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
        Failure::DeviceNotFound,
        Failure::AccessDenied,
        Failure::Busy,
        Failure::Unplugged,
        Failure::TransferTimedOut,
        Failure::EmptyReply,
        Failure::NotWritable,
        Failure::WriteFailed,
    };
    std::set<std::string> seen;
    for (const Failure f : all)
        EXPECT_TRUE(seen.insert(vorn::describeFailure(f, "X", "E")).second) << static_cast<int>(f);
    // The reasons no caller meets share one plain sentence.
    for (const Failure f : {Failure::ArgumentTooLong, Failure::BadArgument, Failure::NameTaken, Failure::Failed})
        EXPECT_EQ(vorn::describeFailure(f, "X", "E"), "the link to X failed") << static_cast<int>(f);
    EXPECT_EQ(vorn::describeFailure(Failure::AccessDenied, "USB index 0"),
              "permission denied on the USB device: install udev/60-vorn-scope.rules (see README)");
    EXPECT_EQ(vorn::describeFailure(Failure::ConnectTimedOut, "192.168.1.20:5025"),
              "no answer from 192.168.1.20:5025 within 3 s: check the address and the network");
    EXPECT_EQ(vorn::describeFailure(Failure::Unresolved, "scope-9.invalid:5025", "scope-9.invalid"),
              "the name scope-9.invalid was not found: check the name and the network");
    EXPECT_EQ(vorn::describeFailure(Failure::NotABlock, "h", std::string("\x01x", 2)),
              "the reply is not a definite-length block (starts with byte 0x01)");
    EXPECT_EQ(vorn::describeFailure(Failure::NotABlock, "h", ""),
              "the reply is not a definite-length block (it is empty)");
}

} // namespace
