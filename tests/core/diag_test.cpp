#include "core/diag.h"
#include "support/diagcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Diag, JoinsItemsWithSingleSpacesAndPrintsBooleansAsWords)
{
    vorn::test::DiagCapture cap;
    vorn::diag::say("send cmd:", true, ", ", 16, "bytes");
    vorn::diag::say("cannot open ", "1.2.3.4", ":", 5025);
    vorn::diag::say(false);
    ASSERT_EQ(cap.lines().size(), 3u);
    EXPECT_EQ(cap.lines()[0], "send cmd: True ,  16 bytes");
    EXPECT_EQ(cap.lines()[1], "cannot open  1.2.3.4 : 5025");
    EXPECT_EQ(cap.lines()[2], "False");
}

TEST(Diag, HeldLinesWaitForTheReleaseAndOnlyThoseOfTheirOwnThread)
{
    vorn::test::DiagCapture cap;
    {
        vorn::diag::HeldLines dropped;
        vorn::diag::say("never shown");
    }
    vorn::diag::HeldLines kept;
    vorn::diag::say("first");
    std::thread([] { vorn::diag::say("from another thread"); }).join();
    vorn::diag::notice("second");
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"from another thread"});
    kept.release();
    vorn::diag::say("after");
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"from another thread", "first", "second", "after"}));
}

} // namespace
