// The one outcome type: the reason is the only truth, and equality honours it.
#include "core/link/connection.h"
#include "core/result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn::Failure;
using vorn::link::RunResult;
using vorn::Status;

// Equality takes in reason, value and detail together. An empty success and an EmptyReply failure
// both hold an empty value and still differ, and NotABlock with detail "X5" is not NotABlock with
// "#0".
TEST(Result, EqualityHonoursTheReason)
{
    const struct {
        const char* name;
        vorn::link::RunResult a;
        vorn::link::RunResult b;
        bool equal;
    } cases[] = {
        {"same value", vorn::link::RunResult("x"), vorn::link::RunResult("x"), true},
        {"other value", vorn::link::RunResult("x"), vorn::link::RunResult("y"), false},
        {"same value, one failed", vorn::link::RunResult("x"), vorn::link::RunResult(Failure::PeerClosed, "x"), false},
        {"no value, same reason", vorn::link::RunResult(Failure::NoReply), vorn::link::RunResult(Failure::NoReply), true},
        {"no value, other reason", vorn::link::RunResult(Failure::NoReply), vorn::link::RunResult(Failure::PeerClosed), false},
        {"success and a failure with nothing", vorn::link::RunResult(""), vorn::link::RunResult(Failure::EmptyReply), false},
        {"same reason, other partial value", vorn::link::RunResult(Failure::PeerClosed, "ab"), vorn::link::RunResult(Failure::PeerClosed, "a"),
         false},
        {"same reason, other detail", vorn::link::RunResult(Failure::NotABlock, "", "X5"), vorn::link::RunResult(Failure::NotABlock, "", "#0"),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Compared the other way round too, so an operator== that looks at one side only is
        // caught.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
    }
    // Two different failures must differ although both are not ok, so comparing ok() alone would
    // not pass.
    EXPECT_NE(Status(Failure::NotWritable), Status(Failure::WriteFailed));
    EXPECT_NE(Status(), Status(Failure::WriteFailed));
    EXPECT_EQ(Status(), Status());
}

TEST(Result, OkIsDerivedFromTheReasonAlone)
{
    // Walks the enumerators by number, which needs their values to run without gaps from None to
    // Failed. A reason placed after Failed would go untested.
    for (int i = static_cast<int>(Failure::None); i <= static_cast<int>(Failure::Failed); ++i) {
        const auto why = static_cast<Failure>(i);
        // The value is 7 under every reason, so ok() cannot be inferred from whether a value is
        // there.
        const vorn::Result<int> r(why, 7);
        const bool want = why == Failure::None;
        EXPECT_EQ(r.ok(), want) << i;
        EXPECT_EQ(static_cast<bool>(r), want) << i;
        EXPECT_EQ(static_cast<bool>(vorn::statusOf(r)), want) << i;
        EXPECT_EQ(vorn::statusOf(r).why, why) << i;
        const auto& [ok, value] = r;
        EXPECT_EQ(ok, want) << i;
        EXPECT_EQ(value, 7) << i;
    }
    EXPECT_TRUE(vorn::link::RunResult().ok()) << "nothing went wrong yet";
    // None would make the result a success, so failed() turns it into Failed.
    EXPECT_EQ(vorn::failed<std::string>(Failure::None).why, Failure::Failed) << "a failure always has a reason";
}

TEST(Result, BindsAsTheStatusAndTheValue)
{
    auto [ok, data] = vorn::link::RunResult(Failure::PeerClosed, "part");
    EXPECT_FALSE(ok);
    EXPECT_EQ(data, "part");
    data += "!"; // the value is the caller's own
    EXPECT_EQ(data, "part!");

    vorn::link::RunResult whole("all");
    // Binds to whole itself; with plain auto the write below would change a copy and whole.value
    // would stay "all".
    auto& [fine, bytes] = whole;
    EXPECT_TRUE(fine);
    bytes = "changed";
    EXPECT_EQ(whole.value, "changed") << "a reference binding reaches the value itself";
}

} // namespace
