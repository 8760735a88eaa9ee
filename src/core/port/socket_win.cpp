/*
 * Implements the TCP socket on Winsock. connect checks the address and port, starts Winsock if
 * needed, bounds the connection attempt with select and then sets the time-outs for the blocking
 * calls that follow. Failures come back as an invalid Socket or an empty optional, without a
 * reason. Handles are kept as std::intptr_t and cast to SOCKET at the calls.
 */
#include "core/port/socket.h"

#include "core/port/ipv4.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorn::net {
namespace {

// Winsock must be started once per process before any socket call.
bool winsockReady()
{
    // The static's initialiser runs once, even with several threads arriving together, and later
    // calls get the remembered outcome, a failed start included.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

SOCKET sockOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

bool setTimeout(SOCKET s, int option, std::chrono::milliseconds wait)
{
    // Winsock takes these time-outs as a DWORD of milliseconds, not as a timeval.
    const DWORD ms = static_cast<DWORD>(wait.count());
    return setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms) == 0;
}

bool setNonBlocking(SOCKET s, bool on)
{
    u_long mode = on ? 1 : 0;
    return ioctlsocket(s, FIONBIO, &mode) == 0;
}

// Non-blocking connect bounded by select, since a blocking connect waits for the
// system's own limit (about 20 seconds).
bool connectWithin(SOCKET s, const sockaddr_in& addr, std::chrono::milliseconds wait)
{
    if (!setNonBlocking(s, true))
        return false;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // WSAEWOULDBLOCK only says that the attempt is under way; other errors are final.
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval tv{static_cast<long>(wait.count() / 1000), static_cast<long>((wait.count() % 1000) * 1000)};
        // Winsock reports a failed attempt in the except set and a successful one in the write
        // set. A count of 1 alone could be either, so the write set is checked too; 0 is the
        // time-out. Winsock ignores the first argument.
        if (select(0, nullptr, &writable, &failed, &tv) != 1 || !FD_ISSET(s, &writable))
            return false;
    }
    // The time-outs set after this apply to blocking calls, so the mode must be switched back.
    return setNonBlocking(s, false);
}

} // namespace

Socket::~Socket()
{
    if (valid())
        closesocket(sockOf(handle_));
}

Socket Socket::connect(const std::string& ip, int port, const SocketWaits& waits)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    const auto bytes = parseIPv4(ip);
    if (!winsockReady() || port < 0 || port > 65535 || !bytes)
        return {};
    std::memcpy(&addr.sin_addr, bytes->data(), bytes->size()); // network order: first piece first
    addr.sin_port = htons(static_cast<u_short>(port));

    const SOCKET raw = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (raw == INVALID_SOCKET)
        return {};
    // Ownership passes to s here, so a failure in the steps below closes the socket as s goes out
    // of scope.
    Socket s(static_cast<std::intptr_t>(raw));
    if (!connectWithin(raw, addr, waits.connect) || !setTimeout(raw, SO_RCVTIMEO, waits.idle)
        || !setTimeout(raw, SO_SNDTIMEO, waits.send))
        return {};
    return s;
}

bool Socket::valid() const { return handle_ != kInvalid; }

std::optional<std::size_t> Socket::sendAll(std::string_view data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // Winsock counts in int, so one call is given at most 2^30 bytes and the loop sends the
        // remainder.
        const int chunk = static_cast<int>(std::min<std::size_t>(data.size() - sent, 1 << 30));
        const int n = ::send(sockOf(handle_), data.data() + sent, chunk, 0);
        if (n <= 0)
            return std::nullopt;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

std::optional<std::size_t> Socket::receive(char* buf, std::size_t max)
{
    const int n = ::recv(sockOf(handle_), buf, static_cast<int>(std::min<std::size_t>(max, 1 << 30)), 0);
    if (n < 0)
        return std::nullopt;
    return static_cast<std::size_t>(n);
}

void Socket::drain()
{
    // Non-blocking mode lets the loop end as soon as nothing is waiting. It stays on afterwards,
    // so a later receive would no longer wait for data; TCPPort::close closes the socket right
    // after draining.
    if (!setNonBlocking(sockOf(handle_), true))
        return;
    char buf[1024];
    while (::recv(sockOf(handle_), buf, sizeof buf, 0) > 0) {
    }
}

void Socket::shutdownAndClose()
{
    if (!valid())
        return;
    ::shutdown(sockOf(handle_), SD_BOTH);
    // The handle becomes kInvalid in the same step, so neither a second call nor the destructor
    // closes it again.
    closesocket(sockOf(std::exchange(handle_, kInvalid)));
}

} // namespace vorn::net
