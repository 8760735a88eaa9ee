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
    const std::lock_guard lock(guard());
    if (level >= least())
        current()(text);
}

} // namespace vorn::diag
