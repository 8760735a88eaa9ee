#include "cli/progress_line.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vorn::cli {
namespace {

std::string megabytes(std::uint64_t bytes)
{
    const std::uint64_t tenths = bytes / 100000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

} // namespace

std::string progressText(std::size_t received, std::size_t total)
{
    // 64 bits even where size_t has 32: a block of up to 999999999 bytes times 100 fits.
    const std::uint64_t percent = total == 0 ? 100 : std::uint64_t{received} * 100 / total;
    return "receiving " + megabytes(received) + " / " + megabytes(total) + " (" + std::to_string(percent) + "%)";
}

ProgressLine::ProgressLine(std::FILE* out, std::function<Clock::time_point()> now) : out_(out), now_(std::move(now)) {}

void ProgressLine::show(std::size_t received, std::size_t total)
{
    if (!out_)
        return;
    const auto now = now_();
    if (drawn_at_ && now - *drawn_at_ < kRedrawEvery)
        return;
    drawn_at_ = now;
    std::string text = progressText(received, total);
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
