#include "core/link/net/socket_io.h"
#include "core/link/net/socketos.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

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

// Winsock counts in int.
int sizeOf(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, 1 << 30)); }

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

// The outcome of one send or receive call; WSAETIMEDOUT counts as the wait passing (timedOut).
io::Transfer transferOutcome(int n, Failure timedOut)
{
    if (n >= 0)
        return {static_cast<std::size_t>(n)};
    switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK:
        return {0, true};
    case WSAETIMEDOUT:
        return {0, false, timedOut};
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
        return {0, false, Failure::PeerClosed};
    default:
        return {0, false, Failure::Failed};
    }
}

sockaddr_storage socketAddress(const SocketAddress& to, int& size)
{
    sockaddr_storage addr{};
    const std::size_t n = std::min(to.bytes.size(), sizeof addr);
    std::memcpy(&addr, to.bytes.data(), n);
    size = static_cast<int>(n);
    return addr;
}

} // namespace

namespace io {

Transfer receiveNow(std::intptr_t handle, char* buf, std::size_t max)
{
    return transferOutcome(::recv(sockOf(handle), buf, sizeOf(max), 0), Failure::NoReply);
}

Transfer sendNow(std::intptr_t handle, const char* data, std::size_t size)
{
    return transferOutcome(::send(sockOf(handle), data, sizeOf(size), 0), Failure::SendTimedOut);
}

// A refused connect shows in the failing set, not as writable; hence the failing set on
// every wait, where the next call (or SO_ERROR) says what happened.
std::optional<Failure> waitReady(std::intptr_t handle, Direction direction, std::chrono::milliseconds slice)
{
    const SOCKET s = sockOf(handle);
    fd_set wanted;
    fd_set failing;
    FD_ZERO(&wanted);
    FD_ZERO(&failing);
    FD_SET(s, &wanted);
    FD_SET(s, &failing);
    const bool forWrite = direction == Direction::Write;
    timeval tv{static_cast<long>(slice.count() / 1000), static_cast<long>((slice.count() % 1000) * 1000)};
    const int n = select(0, forWrite ? nullptr : &wanted, forWrite ? &wanted : nullptr, &failing, &tv);
    if (n > 0)
        return Failure::None;
    if (n == 0)
        return std::nullopt;
    return Failure::Failed;
}

std::intptr_t openStream(const SocketAddress& to)
{
    if (!winsockReady())
        return -1;
    int size = 0;
    const sockaddr_storage addr = socketAddress(to, size);
    const SOCKET s = ::socket(addr.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return -1;
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(s);
        return -1;
    }
    return static_cast<std::intptr_t>(s);
}

std::optional<Failure> startConnect(std::intptr_t handle, const SocketAddress& to)
{
    int size = 0;
    const sockaddr_storage addr = socketAddress(to, size);
    if (::connect(sockOf(handle), reinterpret_cast<const sockaddr*>(&addr), size) == 0)
        return Failure::None;
    const int err = WSAGetLastError();
    if (err == WSAEWOULDBLOCK)
        return std::nullopt;
    return connectFailure(err);
}

Failure connectOutcome(std::intptr_t handle)
{
    int err = 0;
    int len = sizeof err;
    if (getsockopt(sockOf(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
        return Failure::Failed;
    return err == 0 ? Failure::None : connectFailure(err);
}

void shutdownBoth(std::intptr_t handle) { ::shutdown(sockOf(handle), SD_BOTH); }

} // namespace io
} // namespace vorn::link::net
