#include "core/diag.h"
#include "support/diagcapture.h"

#include <gtest/gtest.h>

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

} // namespace
