#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace vorn::cli {
namespace {

static_assert(std::atomic<link::Scpiclient*>::is_always_lock_free, "read in a signal handler");
std::atomic<link::Scpiclient*> interrupted{nullptr};

constexpr int kSignals[] = {SIGINT, SIGTERM};

extern "C" void onSignal(int)
{
    if (link::Scpiclient* client = interrupted.load(std::memory_order_relaxed))
        client->cancel();
}

} // namespace

CancelOnInterrupt::CancelOnInterrupt(link::Scpiclient& client)
{
    interrupted.store(&client, std::memory_order_relaxed);
    struct sigaction cancel {};
    cancel.sa_handler = onSignal;
    sigemptyset(&cancel.sa_mask);
    // Other system calls go on; the link's waits notice the flag by themselves.
    cancel.sa_flags = SA_RESTART;
    for (const int sig : kSignals) {
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(sig, &cancel, nullptr);
    }
}

CancelOnInterrupt::~CancelOnInterrupt()
{
    for (const int sig : kSignals) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == onSignal)
            std::signal(sig, SIG_DFL);
    }
    interrupted.store(nullptr, std::memory_order_relaxed);
}

} // namespace vorn::cli
