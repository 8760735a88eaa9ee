// What escapes a program's main body: status 1 and one line on standard error, whatever was
// thrown; what the body returns otherwise.
#include "platform/guarded.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

// Arrays rather than literals, because argv is a char** and a string literal is const in C++. The
// closing nullptr is what main finds at argv[argc], here argv[2].
char program[] = "prog";
char argument[] = "--lang";
char* argv[] = {program, argument, nullptr};

// Has no base class, so a handler for std::exception does not match it.
struct NotAnException {};

TEST(Guarded, AnEscapingExceptionEndsTheProgramWithStatusOneAndOneLine)
{
    const struct {
        const char* name;
        // The bodies capture nothing, so each lambda converts to this plain function pointer.
        int (*body)(int, char**);
        std::string line;
    } cases[] = {
        {"std::exception", [](int, char**) -> int { throw std::runtime_error("no such folder"); },
         "vorn-test: no such folder\n"},
        {"out of memory", [](int, char**) -> int { throw std::bad_alloc(); }, "vorn-test: std::bad_alloc\n"},
        {"not a std::exception", [](int, char**) -> int { throw NotAnException{}; },
         "vorn-test: an unexpected error\n"},
        {"an int", [](int, char**) -> int { throw 7; }, "vorn-test: an unexpected error\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const int status = vorn::platform::guarded("vorn-test", c.body, 2, argv);
        // Fetching the text also ends the capture, which has to happen before the next turn starts
        // another.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
        EXPECT_EQ(status, 1) << c.name;
    }
}

TEST(Guarded, ABodyThatReturnsGivesItsOwnStatusAndSaysNothing)
{
    for (const int returned : {0, 2, 130}) {
        testing::internal::CaptureStderr();
        // The body gives -1 unless argc and argv reach it unchanged, so the status check below
        // covers the arguments as well.
        const int status = vorn::platform::guarded(
            "vorn-test",
            [returned](int argc, char** args) { return argc == 2 && std::string(args[1]) == "--lang" ? returned : -1; },
            2, argv);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(status, returned);
    }
}

} // namespace
