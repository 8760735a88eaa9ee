/*
 * Draws the indicator and clears it again. Both share one number, the width of the text on screen,
 * which tells them how much there is to cover.
 */
#include "cli/progress_line.h"

#include "core/progress.h"

#include <algorithm>
#include <utility>

namespace vorn::cli {
std::string progressText(std::size_t received, std::size_t total)
{
    const ProgressFigures f = progressFigures(received, total);
    return "receiving " + f.received + " MB / " + f.total + " MB (" + std::to_string(f.percent) + "%)";
}

ProgressLine::ProgressLine(std::FILE* out, std::function<Clock::time_point()> now) : out_(out), now_(std::move(now)) {}

void ProgressLine::show(std::size_t received, std::size_t total)
{
    if (!out_)
        return;
    const auto now = now_();
    // A skipped call is dropped, not drawn later, so the last figures of a block may never show.
    if (drawn_at_ && now - *drawn_at_ < kRedrawEvery)
        return;
    drawn_at_ = now;
    std::string text = progressText(received, total);
    // Taken before the padding: with 40 columns shown and a new text of 38, two spaces follow and
    // width_ stays 40.
    const std::size_t width = text.size();
    // A shorter text must also cover what the longer one left.
    if (width < width_)
        text.append(width_ - width, ' ');
    std::fputc('\r', out_);
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
    width_ = std::max(width_, width);
}

void ProgressLine::erase()
{
    if (!out_ || width_ == 0)
        return;
    std::fputc('\r', out_);
    std::fputs(std::string(width_, ' ').c_str(), out_);
    std::fputc('\r', out_);
    std::fflush(out_);
    width_ = 0;
}

} // namespace vorn::cli
