/*
 * Turns SIGINT and SIGTERM into a cancel request. The guard object and the handler share one
 * static pointer to the flag, since a signal handler is given no argument of the program's own.
 */
#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace vorn::cli {
namespace {

static_assert(std::atomic<CancelFlag*>::is_always_lock_free, "read in a signal handler");
std::atomic<CancelFlag*> interrupted{nullptr};

constexpr int kSignals[] = {SIGINT, SIGTERM};

extern "C" void onSignal(int)
{
    if (CancelFlag* cancel = interrupted.load(std::memory_order_relaxed))
        cancel->request();
}

} // namespace

CancelOnInterrupt::CancelOnInterrupt(CancelFlag& cancel)
{
    // Set before the handlers are installed, so that the first signal already finds the flag.
    interrupted.store(&cancel, std::memory_order_relaxed);
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    sigemptyset(&handler.sa_mask);
    // Other system calls go on; the link's waits notice the flag by themselves.
    handler.sa_flags = SA_RESTART;
    for (const int sig : kSignals) {
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(sig, &handler, nullptr);
    }
}

CancelOnInterrupt::~CancelOnInterrupt()
{
    // Only signals that still have this handler go back to the default; ignored ones stay ignored.
    // The pointer is cleared after that.
    for (const int sig : kSignals) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == onSignal)
            std::signal(sig, SIG_DFL);
    }
    interrupted.store(nullptr, std::memory_order_relaxed);
}

} // namespace vorn::cli
