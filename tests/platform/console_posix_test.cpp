// writeText on a system whose streams carry UTF-8 as it is: what it reports is whether the
// text reached the stream's file, not whether the C library took it into its buffer.
#include "platform/console.h"
#include "support/readfile.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A full disk (/dev/full takes no byte) refuses a short text only when the buffer is
// flushed, a long one already while it is written.
TEST(Console, WriteTextTellsWhetherTheTextReachedTheFile)
{
    const vorn::test::TempDir tmp;
    const std::string file = (tmp.path() / "out.txt").string();
    const std::string shortText = "vorn-scpi: 写文件异常\n";
    const std::string longText(1 << 20, 'x');
    const struct {
        const char* name;
        std::string path;
        std::string text;
        bool reached;
    } cases[] = {
        {"a short text to a file", file, shortText, true},
        {"a long text to a file", file, longText, true},
        {"a short text to a full disk", "/dev/full", shortText, false},
        {"a long text to a full disk", "/dev/full", longText, false},
    };
    for (const auto& c : cases) {
        std::FILE* stream = std::fopen(c.path.c_str(), "w");
        ASSERT_NE(stream, nullptr) << c.name;
        EXPECT_EQ(vorn::platform::writeText(stream, c.text), c.reached) << c.name;
        std::fclose(stream);
        if (c.reached) {
            EXPECT_TRUE(vorn::test::slurp(file) == c.text) << c.name;
        }
    }
}

} // namespace
