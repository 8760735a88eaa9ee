/*
 * Implements the TCP socket on POSIX calls and turns errno values into Failure reasons. connect
 * makes the descriptor, bounds the connection attempt with poll, then sets the receive and send
 * time-outs that later bound sendAll and receive. Those two rely on the socket being in blocking
 * mode again by then. Before an orderly end, drain takes what has already arrived and
 * shutdownAndClose gives the descriptor back.
 */
#include "core/port/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace vorn::net {
namespace {

// Linux reports a send on a reset connection with SIGPIPE, which would end the program;
// the flag turns it into an ordinary error (macOS has SO_NOSIGPIPE instead).
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

bool setTimeout(int fd, int option, std::chrono::milliseconds wait)
{
    // The wait is split into whole seconds and microseconds: 2500 ms becomes 2 s and 500000 us. A
    // wait of 0 would mean no time-out at all to the system.
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

bool setNonBlocking(int fd, bool on)
{
    // The other status flags are read first and written back, so that only O_NONBLOCK changes.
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

// A send or receive that failed; EAGAIN is the socket's time-out passing.
Failure transferFailure(int err, Failure timedOut)
{
    // The caller names the time-out reason, because the same errno means SendTimedOut for a send
    // and NoReply for a receive.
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

// Non-blocking connect bounded by poll, since a blocking connect waits as long as the
// kernel keeps retrying SYNs (minutes).
Failure connectWithin(int fd, const sockaddr_in& addr, std::chrono::milliseconds wait)
{
    if (!setNonBlocking(fd, true))
        return Failure::Failed;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect; the outcome comes later,
        // through poll. Any other error is final.
        if (errno != EINPROGRESS)
            return connectFailure(errno);
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
        if (ready == 0)
            return Failure::ConnectTimedOut;
        if (ready != 1)
            return Failure::Failed;
        // poll also wakes when the attempt has failed, so readiness alone does not prove a
        // connection. SO_ERROR holds the real outcome, 0 for success.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return Failure::Failed;
        if (err != 0)
            return connectFailure(err);
    }
    // Back to blocking mode: otherwise a receive with nothing waiting would fail at once with
    // EAGAIN and be reported as a time-out that had not passed.
    return setNonBlocking(fd, false) ? Failure::None : Failure::Failed;
}

} // namespace

Socket::~Socket()
{
    if (valid())
        ::close(fdOf(handle_));
}

Result<Socket> Socket::connect(const TcpEndpoint& to, const SocketWaits& waits)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    std::memcpy(&addr.sin_addr, to.address.data(), to.address.size()); // network order: first piece first
    addr.sin_port = htons(to.port);

    // From here the Socket owns the descriptor, so the early returns below close it through the
    // destructor.
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid())
        return failed<Socket>(Failure::Failed);
    const int fd = fdOf(s.handle_);
    if (const Failure why = connectWithin(fd, addr, waits.connect); why != Failure::None)
        return failed<Socket>(why);
    if (!setTimeout(fd, SO_RCVTIMEO, waits.idle) || !setTimeout(fd, SO_SNDTIMEO, waits.send))
        return failed<Socket>(Failure::Failed);
    return Result<Socket>(std::move(s));
}

bool Socket::valid() const { return handle_ >= 0; }

Result<std::size_t> Socket::sendAll(std::string_view data)
{
    std::size_t sent = 0;
    // send may take only part of the data: if 600 of 1000 bytes go, the next call starts at offset
    // 600. An interrupted call is repeated from the same offset, and empty data returns 0 without
    // a call.
    while (sent < data.size()) {
        const ssize_t n = ::send(fdOf(handle_), data.data() + sent, data.size() - sent, kSendFlags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed<std::size_t>(n < 0 ? transferFailure(errno, Failure::SendTimedOut) : Failure::Failed);
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

Result<std::size_t> Socket::receive(char* buf, std::size_t max)
{
    for (;;) {
        const ssize_t n = ::recv(fdOf(handle_), buf, max, 0);
        // 0 is passed on as a success; with a max above 0 it means that the peer has ended the
        // stream, which the caller must tell apart.
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return failed<std::size_t>(transferFailure(errno, Failure::NoReply));
    }
}

void Socket::drain()
{
    char buf[1024];
    // MSG_DONTWAIT makes these calls alone non-blocking, so the loop stops once nothing is waiting
    // instead of sitting out the idle time-out.
    while (::recv(fdOf(handle_), buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

void Socket::shutdownAndClose()
{
    if (!valid())
        return;
    ::shutdown(fdOf(handle_), SHUT_RDWR);
    ::close(fdOf(std::exchange(handle_, kInvalid)));
}

} // namespace vorn::net
