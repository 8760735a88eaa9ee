#pragma once
// Giving up link work that is under way: a window that closes, a command line stopped
// with Ctrl+C. The request may come from any thread and from a signal handler; a link
// call blocked in a wait notices it within kCancelCheck and fails with Cancelled.

#include "core/result.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

namespace vorn {

// Longest single wait inside any link call, search or pause: a cancel (a window closing,
// Ctrl+C) is noticed within this, so work ends promptly instead of running out its limit.
inline constexpr std::chrono::milliseconds kCancelCheck{100};

// Once raised it stays raised: every later wait fails at once.
class CancelFlag {
public:
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "raised from signal handlers");
    std::atomic<bool> requested_{false};
};

// The time from now until deadline in whole milliseconds (rounded up), zero once it passed.
inline std::chrono::milliseconds timeLeft(std::chrono::steady_clock::time_point deadline)
{
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                    std::chrono::milliseconds(0));
}

// A wait of up to `limit`, made of attempts of at most kCancelCheck each (a poll,
// a round of USB events). attempt(slice) gives nullopt while nothing has happened, or
// the outcome (Failure::None for ready). Gives timedOut once the limit has passed and
// Cancelled as soon as the flag (which may be null) is raised. Tries at least once.
template <typename Attempt>
Failure waitInSlices(std::chrono::milliseconds limit, const CancelFlag* cancel, Failure timedOut, Attempt&& attempt)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (cancel && cancel->requested())
            return Failure::Cancelled;
        const auto left = timeLeft(deadline);
        if (const std::optional<Failure> outcome = attempt(std::min(left, kCancelCheck)))
            return *outcome;
        if (left.count() == 0)
            return timedOut;
    }
}

} // namespace vorn
