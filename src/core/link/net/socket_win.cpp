#include "core/link/net/socket.h"

#include "core/link/net/socketos.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace vorn::link::net {

bool winsockReady()
{
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

bool setSocketOption(std::intptr_t handle, int level, int name, const void* value, std::size_t size)
{
    return ::setsockopt(static_cast<SOCKET>(handle), level, name, static_cast<const char*>(value),
                        static_cast<int>(size))
           == 0;
}

bool setSocketOn(std::intptr_t handle, int level, int name)
{
    const BOOL on = TRUE;
    return setSocketOption(handle, level, name, &on, sizeof on);
}

std::string lastSocketError() { return "Winsock error " + std::to_string(::WSAGetLastError()); }

void closeSocket(std::intptr_t handle) { ::closesocket(static_cast<SOCKET>(handle)); }

namespace {

SOCKET sockOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

bool setNonBlocking(SOCKET s)
{
    u_long mode = 1;
    return ioctlsocket(s, FIONBIO, &mode) == 0;
}

Failure connectFailure(int err)
{
    switch (err) {
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
        return Failure::Refused;
    case WSAETIMEDOUT:
        return Failure::ConnectTimedOut;
    default:
        return Failure::Failed;
    }
}

// A send or receive that failed; WSAEWOULDBLOCK (nothing there after all) and WSAETIMEDOUT
// count as the wait passing.
Failure transferFailure(int err, Failure timedOut)
{
    switch (err) {
    case WSAETIMEDOUT:
    case WSAEWOULDBLOCK:
        return timedOut;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
        return Failure::PeerClosed;
    default:
        return Failure::Failed;
    }
}

// One select of at most `slice`: None when the socket is ready to write (forWrite) or
// to read, or has failed (which the next call reports); nullopt when the slice passed.
std::optional<Failure> ready(SOCKET s, bool forWrite, std::chrono::milliseconds slice)
{
    fd_set wanted;
    fd_set failing;
    FD_ZERO(&wanted);
    FD_ZERO(&failing);
    FD_SET(s, &wanted);
    FD_SET(s, &failing);
    timeval tv{static_cast<long>(slice.count() / 1000), static_cast<long>((slice.count() % 1000) * 1000)};
    const int n = select(0, forWrite ? nullptr : &wanted, forWrite ? &wanted : nullptr, &failing, &tv);
    if (n > 0)
        return Failure::None;
    if (n == 0)
        return std::nullopt;
    return Failure::Failed;
}

// Selects in slices until ready, the limit passes (timedOut) or a cancel.
Failure waitFor(SOCKET s, bool forWrite, std::chrono::milliseconds limit, const CancelFlag* cancel, Failure timedOut)
{
    return waitInSlices(limit, cancel, timedOut,
                        [s, forWrite](std::chrono::milliseconds slice) { return ready(s, forWrite, slice); });
}

// Non-blocking connect bounded by select, since a blocking connect waits for the
// system's own limit (about 20 seconds).
Failure connectWithin(SOCKET s, const sockaddr_storage& addr, int size, std::chrono::milliseconds wait,
                      const CancelFlag* cancel)
{
    if (!setNonBlocking(s))
        return Failure::Failed;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), size) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return connectFailure(WSAGetLastError());
        const Failure waited = waitFor(s, true, wait, cancel, Failure::ConnectTimedOut);
        if (waited != Failure::None)
            return waited;
        // A refused connect shows in the failing set, not as writable; SO_ERROR says why.
        int err = 0;
        int len = sizeof err;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
            return Failure::Failed;
        if (err != 0)
            return connectFailure(err);
    }
    // It stays non-blocking: every wait is then a select above, where a cancel is seen.
    return Failure::None;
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
    if (!winsockReady())
        return failed<Socket>(Failure::Failed);
    sockaddr_storage addr{};
    const auto size = std::min(to.bytes.size(), sizeof addr);
    std::memcpy(&addr, to.bytes.data(), size);
    const SOCKET raw = ::socket(addr.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (raw == INVALID_SOCKET)
        return failed<Socket>(Failure::Failed);
    Socket s(static_cast<std::intptr_t>(raw), waits, cancel);
    if (const Failure why = connectWithin(raw, addr, static_cast<int>(size), within, cancel); why != Failure::None)
        return failed<Socket>(why);
    return Result<Socket>(std::move(s));
}

bool Socket::valid() const { return handle_ != kInvalid; }

Result<std::size_t> Socket::sendAll(std::string_view data)
{
    const SOCKET s = sockOf(handle_);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const Failure room = waitFor(s, true, waits_.send, cancel_, Failure::SendTimedOut);
        if (room != Failure::None)
            return failed<std::size_t>(room);
        const int chunk = static_cast<int>(std::min<std::size_t>(data.size() - sent, 1 << 30));
        const int n = ::send(s, data.data() + sent, chunk, 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            continue; // the buffer filled: wait for room again
        if (n <= 0)
            return failed<std::size_t>(n < 0 ? transferFailure(WSAGetLastError(), Failure::SendTimedOut)
                                             : Failure::Failed);
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

Result<std::size_t> Socket::receive(char* buf, std::size_t max)
{
    const SOCKET s = sockOf(handle_);
    const Failure arrived = waitFor(s, false, waits_.idle, cancel_, Failure::NoReply);
    if (arrived != Failure::None)
        return failed<std::size_t>(arrived);
    const int n = ::recv(s, buf, static_cast<int>(std::min<std::size_t>(max, 1 << 30)), 0);
    if (n < 0)
        return failed<std::size_t>(transferFailure(WSAGetLastError(), Failure::NoReply));
    return static_cast<std::size_t>(n);
}

void Socket::drain()
{
    char buf[1024];
    while (::recv(sockOf(handle_), buf, sizeof buf, 0) > 0) {
    }
}

void Socket::shutdownAndClose()
{
    if (!valid())
        return;
    ::shutdown(sockOf(handle_), SD_BOTH);
    closeSocket(std::exchange(handle_, kInvalid));
}

} // namespace vorn::link::net
