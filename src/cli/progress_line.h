#pragma once
// The one-line indicator of a block under way, for a person watching a terminal: redrawn
// in place with "\r", and erased (spaces, then "\r") before any other line is written, so
// that no line starts in its middle.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace vorn::cli {

// "receiving 3.1 MB / 6.2 MB (50%)": the figures of core/progress.h, as the window shows them.
std::string progressText(std::size_t received, std::size_t total);

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    // Redraws come at most this often; a terminal cannot show more, and each costs a write.
    static constexpr std::chrono::milliseconds kRedrawEvery{100};

    // out: the terminal to draw on, or nullptr for an indicator that never draws (output that
    // is not a terminal, --quiet). now: the clock of the redraw limit.
    explicit ProgressLine(std::FILE* out, std::function<Clock::time_point()> now = Clock::now);
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Draws progressText unless the last draw was less than kRedrawEvery ago.
    void show(std::size_t received, std::size_t total);
    // Clears the line and puts the cursor back at its start; nothing when nothing is shown.
    void erase();

private:
    std::FILE* out_;
    std::function<Clock::time_point()> now_;
    std::optional<Clock::time_point> drawn_at_;
    std::size_t width_ = 0; // of the text on screen; 0 when none is
};

} // namespace vorn::cli
