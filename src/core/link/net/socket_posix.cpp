#include "core/link/net/socket_io.h"
#include "core/link/net/socketos.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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

// The outcome of one send or receive call; EINTR is never passed here (the call is repeated).
io::Transfer transferOutcome(ssize_t n)
{
    if (n >= 0)
        return {static_cast<std::size_t>(n)};
    switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return {0, true};
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
        return {0, false, Failure::PeerClosed};
    default:
        return {0, false, Failure::Failed};
    }
}

sockaddr_storage socketAddress(const SocketAddress& to, socklen_t& size)
{
    sockaddr_storage addr{};
    size = static_cast<socklen_t>(std::min(to.bytes.size(), sizeof addr));
    std::memcpy(&addr, to.bytes.data(), size);
    return addr;
}

} // namespace

namespace io {

Transfer receiveNow(std::intptr_t handle, char* buf, std::size_t max)
{
    ssize_t n;
    do
        n = ::recv(fdOf(handle), buf, max, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return transferOutcome(n);
}

Transfer sendNow(std::intptr_t handle, const char* data, std::size_t size)
{
    ssize_t n;
    do
        n = ::send(fdOf(handle), data, size, kSendFlags | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return transferOutcome(n);
}

std::optional<Failure> waitReady(std::intptr_t handle, Direction direction, std::chrono::milliseconds slice)
{
    const short events = direction == Direction::Read ? POLLIN : POLLOUT;
    pollfd p{fdOf(handle), events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(slice.count()));
    if (n > 0)
        return Failure::None; // also a hang-up or an error
    if (n == 0 || errno == EINTR)
        return std::nullopt;
    return Failure::Failed;
}

std::intptr_t openStream(const SocketAddress& to)
{
    socklen_t size = 0;
    const sockaddr_storage addr = socketAddress(to, size);
    return ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

std::optional<Failure> startConnect(std::intptr_t handle, const SocketAddress& to)
{
    socklen_t size = 0;
    const sockaddr_storage addr = socketAddress(to, size);
    if (::connect(fdOf(handle), reinterpret_cast<const sockaddr*>(&addr), size) == 0)
        return Failure::None;
    if (errno == EINPROGRESS)
        return std::nullopt;
    return connectFailure(errno);
}

Failure connectOutcome(std::intptr_t handle)
{
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fdOf(handle), SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return Failure::Failed;
    return err == 0 ? Failure::None : connectFailure(err);
}

void shutdownBoth(std::intptr_t handle) { ::shutdown(fdOf(handle), SHUT_RDWR); }

} // namespace io
} // namespace vorn::link::net
