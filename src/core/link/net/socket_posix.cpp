#include "core/link/net/socket.h"
#include "core/link/net/socketos.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace vorn::link::net {

bool winsockReady() { return true; }

bool setSocketOption(std::intptr_t handle, int level, int name, const void* value, std::size_t size)
{
    return ::setsockopt(static_cast<int>(handle), level, name, value, static_cast<socklen_t>(size)) == 0;
}

bool setSocketOn(std::intptr_t handle, int level, int name)
{
    const int on = 1;
    return setSocketOption(handle, level, name, &on, sizeof on);
}

std::string lastSocketError() { return std::strerror(errno); }

void closeSocket(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

namespace {

// Linux reports a send on a reset connection with SIGPIPE, which would end the program;
// the flag turns it into an ordinary error (macOS has SO_NOSIGPIPE instead).
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

bool setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

Failure connectFailure(int err)
{
    switch (err) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return Failure::Refused;
    case ETIMEDOUT:
        return Failure::ConnectTimedOut;
    default:
        return Failure::Failed;
    }
}

// A send or receive that failed; EAGAIN (nothing there after all) counts as the wait passing.
Failure transferFailure(int err, Failure timedOut)
{
    switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return timedOut;
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
        return Failure::PeerClosed;
    default:
        return Failure::Failed;
    }
}

// One poll of at most `slice` for `events`: None when ready, nullopt when the slice
// passed first.
std::optional<Failure> ready(int fd, short events, std::chrono::milliseconds slice)
{
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(slice.count()));
    if (n > 0)
        return Failure::None; // also a hang-up or an error, which the next call reports
    if (n == 0 || errno == EINTR)
        return std::nullopt;
    return Failure::Failed;
}

// Polls for `events` in slices until ready, the limit passes (timedOut) or a cancel.
Failure waitFor(int fd, short events, std::chrono::milliseconds limit, const CancelFlag* cancel, Failure timedOut)
{
    return waitInSlices(limit, cancel, timedOut,
                        [fd, events](std::chrono::milliseconds slice) { return ready(fd, events, slice); });
}

// Non-blocking connect bounded by poll, since a blocking connect waits as long as the
// kernel keeps retrying SYNs (minutes).
Failure connectWithin(int fd, const sockaddr_storage& addr, socklen_t size, std::chrono::milliseconds wait,
                      const CancelFlag* cancel)
{
    if (!setNonBlocking(fd, true))
        return Failure::Failed;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), size) != 0) {
        if (errno != EINPROGRESS)
            return connectFailure(errno);
        const Failure waited = waitFor(fd, POLLOUT, wait, cancel, Failure::ConnectTimedOut);
        if (waited != Failure::None)
            return waited;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return Failure::Failed;
        if (err != 0)
            return connectFailure(err);
    }
    return setNonBlocking(fd, false) ? Failure::None : Failure::Failed;
}

} // namespace

Socket::~Socket()
{
    if (valid())
        closeSocket(handle_);
}

Result<Socket> Socket::connectTo(const SocketAddress& to, std::chrono::milliseconds within, const SocketWaits& waits,
                                 const CancelFlag* cancel)
{
    sockaddr_storage addr{};
    const auto size = std::min(to.bytes.size(), sizeof addr);
    std::memcpy(&addr, to.bytes.data(), size);
    Socket s(::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0), waits, cancel);
    if (!s.valid())
        return failed<Socket>(Failure::Failed);
    if (const Failure why = connectWithin(fdOf(s.handle_), addr, static_cast<socklen_t>(size), within, cancel);
        why != Failure::None)
        return failed<Socket>(why);
    return Result<Socket>(std::move(s));
}

bool Socket::valid() const { return handle_ >= 0; }

Result<std::size_t> Socket::sendAll(std::string_view data)
{
    const int fd = fdOf(handle_);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const Failure room = waitFor(fd, POLLOUT, waits_.send, cancel_, Failure::SendTimedOut);
        if (room != Failure::None)
            return failed<std::size_t>(room);
        // Never blocks inside the call: a send larger than the room waits in the poll
        // above, where a cancel is seen, for the rest.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, kSendFlags | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return failed<std::size_t>(n < 0 ? transferFailure(errno, Failure::SendTimedOut) : Failure::Failed);
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

Result<std::size_t> Socket::receive(char* buf, std::size_t max)
{
    const int fd = fdOf(handle_);
    const Failure arrived = waitFor(fd, POLLIN, waits_.idle, cancel_, Failure::NoReply);
    if (arrived != Failure::None)
        return failed<std::size_t>(arrived);
    for (;;) {
        const ssize_t n = ::recv(fd, buf, max, MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return failed<std::size_t>(transferFailure(errno, Failure::NoReply));
    }
}

void Socket::drain()
{
    char buf[1024];
    while (::recv(fdOf(handle_), buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

void Socket::shutdownAndClose()
{
    if (!valid())
        return;
    ::shutdown(fdOf(handle_), SHUT_RDWR);
    closeSocket(std::exchange(handle_, kInvalid));
}

} // namespace vorn::link::net
