// The socket's loops, the same on every system over the calls of socket_io.h: a transfer
// is tried first and waits only when the system has no bytes or no room, so a reply that
// streams in costs one receive per read and no wait.

#include "core/link/net/socket.h"

#include "core/failure_text.h"

#include "core/link/net/socket_io.h"
#include "core/link/net/socketos.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#endif

#include <utility>

namespace vorn::link::net {
namespace {

// Waits in slices for the direction until ready, the limit passes (timedOut) or a cancel.
Failure waitFor(std::intptr_t handle, io::Direction direction, std::chrono::milliseconds limit,
                const CancelFlag* cancel, Failure timedOut)
{
    return waitInSlices(limit, cancel, timedOut, [handle, direction](std::chrono::milliseconds slice) {
        return io::waitReady(handle, direction, slice);
    });
}

bool cancelled(const CancelFlag* cancel) { return cancel && cancel->requested(); }

// A wait that passed its limit names it, for the failure's words (failure_text.h).
std::string limitPassed(Failure why, std::chrono::milliseconds limit)
{
    return why == Failure::Cancelled ? std::string() : secondsText(limit);
}

} // namespace

Socket::~Socket()
{
    if (valid())
        closeSocket(handle_);
}

Result<Socket> Socket::connect(const SocketAddresses& to, const SocketWaits& waits, const CancelFlag* cancel)
{
    const auto deadline = std::chrono::steady_clock::now() + waits.connect;
    Result<Socket> last = failed<Socket>(Failure::Failed);
    for (const SocketAddress& address : to) {
        if (cancelled(cancel))
            return failed<Socket>(Failure::Cancelled);
        last = connectTo(address, timeLeft(deadline), waits, cancel);
        if (last || timeLeft(deadline).count() == 0)
            break;
    }
    return last;
}

// Non-blocking, since a blocking connect waits as long as the system keeps retrying
// (minutes on Linux, about 20 seconds on Windows) and no cancel reaches it.
Result<Socket> Socket::connectTo(const SocketAddress& to, std::chrono::milliseconds within, const SocketWaits& waits,
                                 const CancelFlag* cancel)
{
    Socket s(io::openStream(to), waits, cancel);
    if (!s.valid())
        return failed<Socket>(Failure::Failed);
    const std::optional<Failure> started = io::startConnect(s.handle_, to);
    if (!started) {
        const Failure waited = waitFor(s.handle_, io::Direction::Write, within, cancel, Failure::ConnectTimedOut);
        if (waited != Failure::None)
            return failed<Socket>(waited, {}, limitPassed(waited, waits.connect));
    }
    if (const Failure why = started ? *started : io::connectOutcome(s.handle_); why != Failure::None)
        return failed<Socket>(why);
    return Result<Socket>(std::move(s));
}

bool Socket::valid() const { return handle_ != kInvalid; }

bool Socket::setNoDelay() { return valid() && setSocketOn(handle_, IPPROTO_TCP, TCP_NODELAY); }

Result<std::size_t> Socket::sendAll(std::string_view data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // Asked here too: a peer that keeps taking bytes never makes the send wait.
        if (cancelled(cancel_))
            return failed<std::size_t>(Failure::Cancelled);
        const io::Transfer t = io::sendNow(handle_, data.data() + sent, data.size() - sent);
        if (t.wouldBlock) {
            const Failure room = waitFor(handle_, io::Direction::Write, waits_.send, cancel_, Failure::SendTimedOut);
            if (room != Failure::None)
                return failed<std::size_t>(room, 0, limitPassed(room, waits_.send));
            continue;
        }
        if (t.why != Failure::None || t.bytes == 0)
            return failed<std::size_t>(t.why != Failure::None ? t.why : Failure::Failed);
        sent += t.bytes;
    }
    return sent;
}

Result<std::size_t> Socket::receive(char* buf, std::size_t max)
{
    const auto deadline = std::chrono::steady_clock::now() + waits_.idle;
    for (;;) {
        // Asked before every receive, so that a reply that keeps coming cannot outrun a cancel.
        if (cancelled(cancel_))
            return failed<std::size_t>(Failure::Cancelled);
        const io::Transfer t = io::receiveNow(handle_, buf, max);
        if (!t.wouldBlock) {
            if (t.why != Failure::None)
                return failed<std::size_t>(t.why);
            return t.bytes;
        }
        // Readable and then nothing after all waits again, within the same idle limit.
        const Failure arrived = waitFor(handle_, io::Direction::Read, timeLeft(deadline), cancel_, Failure::NoReply);
        if (arrived != Failure::None)
            return failed<std::size_t>(arrived, 0, limitPassed(arrived, waits_.idle));
    }
}

void Socket::drain()
{
    char buf[1024];
    for (;;) {
        const io::Transfer t = io::receiveNow(handle_, buf, sizeof buf);
        if (t.wouldBlock || t.why != Failure::None || t.bytes == 0)
            return;
    }
}

void Socket::shutdownAndClose()
{
    if (!valid())
        return;
    io::shutdownBoth(handle_);
    closeSocket(std::exchange(handle_, kInvalid));
}

} // namespace vorn::link::net
