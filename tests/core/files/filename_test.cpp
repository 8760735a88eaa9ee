// Screenshot names: the time stamp, custom names, and the names that are never used.
#include "core/files/filename.h"
#include "support/diagcapture.h"
#include "support/localtime.h"

#include <gtest/gtest.h>

namespace {

using vorn::files::screenshotName;
using vorn::test::DiagCapture;
using vorn::test::localTimeAt;

TEST(ScreenshotName, CustomOrTimeStamped)
{
    const std::tm when = localTimeAt(2026, 3, 4, 5, 6, 7);
    const struct {
        bool on;
        const char* custom;
        const char* name;
        bool replaces;
    } cases[] = {
        {false, "", "VORN-2026-03-04-05-06-07.bmp", false},
        {true, "", "VORN-2026-03-04-05-06-07.bmp", false},
        {false, "scope1", "VORN-2026-03-04-05-06-07.bmp", false},
        {true, "scope1", "scope1.bmp", true},
        {true, "shot.bmp", "shot.bmp.bmp", true},
        {true, "示波器 1", "示波器 1.bmp", true},
        {true, "CONFIG", "CONFIG.bmp", true}, // only the device names themselves are refused
        {true, "COM10", "COM10.bmp", true},
        {true, "my.con", "my.con.bmp", true},
    };
    for (const auto& c : cases) {
        const auto n = screenshotName(c.on, c.custom, when);
        EXPECT_EQ(n.name, c.name) << c.custom;
        EXPECT_EQ(n.replaces, c.replaces) << c.custom;
    }
}

TEST(ScreenshotName, ANameThatCouldLeaveTheDirectoryOrThatWindowsCannotHoldIsNotUsed)
{
    const std::tm when = localTimeAt(2026, 12, 31, 23, 59, 58);
    for (const char* bad : {"../escape", "/etc/passwd", "a\\b",   "c:d",   "x|y",        "CON",       "con",
                            "Con.txt",   "PRN",         "aux",    "NUL",   "nul.tar.gz", "COM1",      "com9",
                            "LPT1",      "lpt9.bmp",    "CON .x", "name.", "name ",      "tab\there", "bell\x07",
                            // not UTF-8: GBK's 测试, a stray byte, a cut-off character
                            "\xb2\xe2\xca\xd4", "caf\xe9", "\xe7\xa4"}) {
        DiagCapture cap;
        const auto n = screenshotName(true, bad, when);
        EXPECT_EQ(n.name, "VORN-2026-12-31-23-59-58.bmp") << bad;
        EXPECT_FALSE(n.replaces) << bad;
        EXPECT_EQ(cap.lines().size(), 1u) << bad;
    }
}

} // namespace
