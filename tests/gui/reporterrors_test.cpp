/*
 * Runs reportErrors on callables that return, throw a standard exception or throw something else.
 * It is called in two forms: with a fallback value for callables that give a result, and without
 * one for void callables. DiagCapture collects the printed lines, so the tests can compare both
 * the result and the exact text.
 */
#include "gui/reporterrors.h"

#include "support/diagcapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using vorn::gui::reportErrors;
using vorn::test::DiagCapture;

TEST(ReportErrors, GivesTheResultAndPrintsNothingWhenNothingIsThrown)
{
    DiagCapture cap;
    EXPECT_EQ(reportErrors("ctx", 0, [] { return 7; }), 7);
    int calls = 0;
    reportErrors("ctx", [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(cap.lines().empty());
}

TEST(ReportErrors, AStandardExceptionBecomesTheContextAndItsMessage)
{
    DiagCapture cap;
    // Without the explicit return type, a lambda that only throws would deduce void, not the type
    // of the fallback.
    EXPECT_EQ(reportErrors("input check failed", -1, []() -> int { throw std::runtime_error("bad key"); }), -1);
    reportErrors("ImageButton callback failed", [] { throw std::logic_error("boom"); });
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{"input check failed: bad key", "ImageButton callback failed: boom"}));
}

TEST(ReportErrors, AnyOtherExceptionBecomesTheContextAlone)
{
    DiagCapture cap;
    EXPECT_EQ(reportErrors("input check failed", false, []() -> bool { throw 42; }), false);
    // A thrown const char* does not derive from std::exception, so its text is not printed.
    reportErrors("ImageButton callback failed", [] { throw "text"; });
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"input check failed", "ImageButton callback failed"}));
}

} // namespace
