// The progress indicator of vorn-scpi: its text, and what it leaves on the terminal.

#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using vorn::cli::ProgressLine;
using vorn::cli::progressText;

TEST(ProgressText, TellsMegabytesAndPercent)
{
    const struct {
        std::size_t received;
        std::size_t total;
        const char* text;
    } cases[] = {
        {0, 6220854, "receiving 0.0 MB / 6.2 MB (0%)"},
        {3110427, 6220854, "receiving 3.1 MB / 6.2 MB (50%)"},
        {6220854, 6220854, "receiving 6.2 MB / 6.2 MB (100%)"},
        // Cut, not rounded: 100% and the total show only once all has come.
        {99999, 100000, "receiving 0.0 MB / 0.1 MB (99%)"},
        {6199999, 6220854, "receiving 6.1 MB / 6.2 MB (99%)"},
        {0, 0, "receiving 0.0 MB / 0.0 MB (100%)"},
        // The largest block a header can state: no overflow of the percentage.
        {999999998, 999999999, "receiving 999.9 MB / 999.9 MB (99%)"},
        {12345678, 999999999, "receiving 12.3 MB / 999.9 MB (1%)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressText(c.received, c.total), c.text) << c.received << " of " << c.total;
}

class ProgressLineTest : public ::testing::Test {
protected:
    // Everything written to the terminal so far.
    std::string written()
    {
        std::fflush(file.get());
        std::string all(static_cast<std::size_t>(std::ftell(file.get())), '\0');
        std::rewind(file.get());
        const std::size_t got = std::fread(all.data(), 1, all.size(), file.get());
        all.resize(got);
        return all;
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), std::fclose};
    ProgressLine::Clock::time_point now{};
    std::function<ProgressLine::Clock::time_point()> clock = [this] { return now; };
};

TEST_F(ProgressLineTest, RedrawsInPlaceAtMostTenTimesASecondAndErasesItself)
{
    ASSERT_TRUE(file);
    {
        ProgressLine line(file.get(), clock);
        line.show(0, 2000000);
        line.show(1000000, 2000000); // too soon: dropped
        now += ProgressLine::kRedrawEvery;
        line.show(1500000, 2000000);
        line.erase();
        line.erase(); // nothing left to erase
    }
    const std::string blank(std::string("receiving 1.5 MB / 2.0 MB (75%)").size(), ' ');
    EXPECT_EQ(written(), "\rreceiving 0.0 MB / 2.0 MB (0%)"
                         "\rreceiving 1.5 MB / 2.0 MB (75%)"
                         "\r" + blank
                             + "\r");
}

TEST_F(ProgressLineTest, AShorterTextCoversTheLongerAndTheEndErasesIt)
{
    ASSERT_TRUE(file);
    {
        ProgressLine line(file.get(), clock);
        line.show(50000000, 100000000); // "(50%)"
        now += ProgressLine::kRedrawEvery;
        line.show(0, 0); // two characters narrower
        now += ProgressLine::kRedrawEvery;
        line.show(5, 100000000);
    } // the end of the indicator erases what it drew last
    const std::string widest = "receiving 50.0 MB / 100.0 MB (50%)";
    EXPECT_EQ(written(), "\r" + widest + "\rreceiving 0.0 MB / 0.0 MB (100%)" + std::string(2, ' ')
                             + "\rreceiving 0.0 MB / 100.0 MB (0%)" + std::string(2, ' ') + "\r"
                             + std::string(widest.size(), ' ') + "\r");
}

} // namespace
