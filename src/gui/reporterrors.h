#pragma once
// Code run inside Qt's event delivery (handlers, callbacks, input checks) must never let
// an exception reach the event loop. reportErrors runs such code and turns whatever it
// throws into one console line, "<context>: <what()>", or "<context>" alone for an
// exception that is not a std::exception; the window then goes on.

#include <string_view>
#include <utility>

namespace vorn::gui {

namespace detail {
// Prints the line for the exception being handled; call only inside a catch block.
void reportCurrentException(std::string_view context);
} // namespace detail

// Gives fn()'s result, or `fallback` when fn throws.
template <typename R, typename Fn>
R reportErrors(std::string_view context, R fallback, Fn&& fn)
{
    try {
        return std::forward<Fn>(fn)();
    } catch (...) {
        detail::reportCurrentException(context);
    }
    return fallback;
}

template <typename Fn>
void reportErrors(std::string_view context, Fn&& fn)
{
    try {
        std::forward<Fn>(fn)();
    } catch (...) {
        detail::reportCurrentException(context);
    }
}

} // namespace vorn::gui
