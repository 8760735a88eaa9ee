#include "diag.h"

#include <cstdio>
#include <utility>

namespace vorn::diag {
namespace {

void toStdout(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Sink& current()
{
    static Sink sink = toStdout;
    return sink;
}

} // namespace

Sink setSink(Sink sink) { return std::exchange(current(), sink ? std::move(sink) : Sink(toStdout)); }

void line(std::string_view text) { current()(text); }

} // namespace vorn::diag
