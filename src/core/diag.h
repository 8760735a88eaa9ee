#pragma once
// One sink for every diagnostic line of the program. The window prints to standard
// output; the command-line client sends the lines to standard error so that standard
// output carries only the reply.

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::diag {

using Sink = std::function<void(std::string_view line)>;

// Detail: how the link and the save went, step by step (the window's console, vorn-scpi
// --debug). Notice: a step that changed what the user gets (another name, another format).
enum class Level { Detail, Notice };

// Replaces the sink and gives back the previous one. The default writes the line and a
// newline to standard output and flushes.
Sink setSink(Sink sink);

// Lines below `least` are dropped before the sink; at first every line goes to it.
void setLeast(Level least);

// Writes one finished line through the current sink. Safe from any thread: the sink
// never runs on two threads at once.
void line(std::string_view text, Level level = Level::Detail);

// While it lives, the lines said on its own thread wait in it instead of reaching the
// sink: release() writes them, in order, and lets later ones through; otherwise they go
// with it. For work whose failure lines tell nothing once it turns out not to be needed
// (a probe that was ended on purpose).
class HeldLines {
public:
    HeldLines();
    ~HeldLines();
    HeldLines(const HeldLines&) = delete;
    HeldLines& operator=(const HeldLines&) = delete;
    void release();

private:
    friend void line(std::string_view text, Level level);
    std::vector<std::pair<std::string, Level>> lines_;
    HeldLines* outer_;
    bool holding_ = true;
};

namespace detail {
inline void append(std::string& out, std::string_view s) { out += s; }
inline void append(std::string& out, const char* s) { out += s; }
inline void append(std::string& out, const std::string& s) { out += s; }
inline void append(std::string& out, char c) { out += c; }
inline void append(std::string& out, bool b) { out += b ? "True" : "False"; }
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) void append(std::string& out, T v)
{
    out += std::to_string(v);
}

template <typename... Items>
std::string joined(const Items&... items)
{
    std::string out;
    bool first = true;
    ((out += first ? "" : " ", first = false, append(out, items)), ...);
    return out;
}
} // namespace detail

// One Detail line of items joined by single spaces; booleans print as True or False.
template <typename... Items>
void say(const Items&... items)
{
    line(detail::joined(items...));
}

// The same as a Notice line.
template <typename... Items>
void notice(const Items&... items)
{
    line(detail::joined(items...), Level::Notice);
}

} // namespace vorn::diag
