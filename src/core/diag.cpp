#include "diag.h"

#include "platform/console.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace vorn::diag {
namespace {

void toStdout(std::string_view text)
{
    platform::writeText(stdout, std::string(text) + '\n');
}

// Link work runs on worker threads while the window's thread goes on: lines come from
// both, each whole and in the order they were said.
std::recursive_mutex& guard()
{
    static std::recursive_mutex m;
    return m;
}

Sink& current()
{
    static Sink sink = toStdout;
    return sink;
}

Level& least()
{
    static Level level = Level::Detail;
    return level;
}

HeldLines*& held()
{
    thread_local HeldLines* innermost = nullptr;
    return innermost;
}

} // namespace

void setLeast(Level level)
{
    const std::lock_guard lock(guard());
    least() = level;
}

Sink setSink(Sink sink)
{
    const std::lock_guard lock(guard());
    return std::exchange(current(), sink ? std::move(sink) : Sink(toStdout));
}

void line(std::string_view text, Level level)
{
    if (HeldLines* h = held()) {
        h->lines_.emplace_back(text, level);
        return;
    }
    const std::lock_guard lock(guard());
    if (level >= least())
        current()(text);
}

HeldLines::HeldLines() : outer_(std::exchange(held(), this)) {}

HeldLines::~HeldLines()
{
    if (holding_)
        held() = outer_;
}

void HeldLines::release()
{
    if (!holding_)
        return;
    holding_ = false;
    held() = outer_;
    for (const auto& [text, level] : std::exchange(lines_, {}))
        line(text, level);
}

} // namespace vorn::diag
