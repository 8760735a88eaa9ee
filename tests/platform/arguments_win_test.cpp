// Windows: the wide command line's text as UTF-8, and what no UTF-8 can carry.
#include "platform/arguments.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8FromWide, TakesEveryCharacterAndRefusesHalfASurrogatePair)
{
    const struct {
        std::wstring wide;
        std::optional<std::string> utf8;
    } cases[] = {
        {L"", ""},
        {L"--dir", "--dir"},
        {L"\u622a\u56fe\\\u793a\u6ce2\u5668_{n}", "截图\\示波器_{n}"},
        {L"caf\u00e9 \u03a9", "café Ω"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"}, // a surrogate pair
        {std::wstring(L"a") + wchar_t(0xD800) + L"b", std::nullopt},
        {std::wstring(1, wchar_t(0xDC00)), std::nullopt},
        {std::wstring(L"x") + wchar_t(0xD83D), std::nullopt}, // cut off at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(vorn::platform::utf8FromWide(c.wide), c.utf8) << c.utf8.value_or("(none)");
}

TEST(Arguments, ThisProgramsOwnCommandLineIsRead)
{
    const auto args = vorn::platform::arguments(0, nullptr);
    EXPECT_TRUE(args.error.empty()) << args.error;
}

} // namespace
