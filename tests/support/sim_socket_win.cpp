#include "support/sim_socket.h"

#include "support/loopback_address.h"

#include "core/link/net/socketos.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace vorn::test::sock {
namespace {

SOCKET sockOf(Handle h) { return static_cast<SOCKET>(h); }
// INVALID_SOCKET becomes kNoSocket, so callers have a single failure value to test.
Handle handleOf(SOCKET s) { return s == INVALID_SOCKET ? kNoSocket : static_cast<Handle>(s); }

// Winsock sockets are inheritable by default: a child process would keep the
// simulator's connections and ports open after it closed them.
void keepFromChildren(SOCKET s) { SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0); }

// True also when the socket has hung up or failed, since WSAPoll reports those unasked; the call
// that follows finds the error. False when the limit passes.
bool waitFor(SOCKET s, SHORT events, std::chrono::milliseconds limit)
{
    WSAPOLLFD p{};
    p.fd = s;
    p.events = events;
    return WSAPoll(&p, 1, static_cast<INT>(limit.count())) == 1;
}

Handle bindTo(sockaddr_storage addr, bool listening, std::uint16_t& bound)
{
    // Socket calls fail until Winsock has been started in the process.
    if (!vorn::link::net::winsockReady())
        return kNoSocket;
    const SOCKET s = ::socket(addr.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    keepFromChildren(s);
    // Windows would let another socket that asks for SO_REUSEADDR bind this port too.
    const BOOL yes = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
    // The length fits the address family for bind, then tells getsockname how much it may write.
    int len = addr.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    // Stops at the first step that fails. On success getsockname has replaced a requested port 0
    // with the one Windows chose.
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 || (listening && ::listen(s, 8) != 0)
        || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    bound = portOf(addr);
    return handleOf(s);
}

} // namespace

Handle bindLoopback(std::uint16_t port, bool listening, std::uint16_t& bound, Loopback at)
{
    return bindTo(loopback(port, at), listening, bound);
}

Handle listenIpv4(const std::string& address, std::uint16_t port, std::uint16_t& bound)
{
    sockaddr_in v4 = loopback(port);
    // Only the address is replaced; family and port stay as loopback set them. Anything but a
    // dotted IPv4 address is refused.
    if (inet_pton(AF_INET, address.c_str(), &v4.sin_addr) != 1)
        return kNoSocket;
    sockaddr_storage addr{};
    std::memcpy(&addr, &v4, sizeof v4);
    return bindTo(addr, true, bound);
}

Handle acceptClient(Handle listener)
{
    const SOCKET s = ::accept(sockOf(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    keepFromChildren(s);
    // Sends are bounded by polling a non-blocking socket: once Winsock's SO_SNDTIMEO
    // passes, the socket's state is undefined.
    u_long on = 1;
    // A socket left blocking could hold up a send without limit, so it is closed rather than
    // returned.
    if (ioctlsocket(s, FIONBIO, &on) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return handleOf(s);
}

Handle connectLoopback(std::uint16_t port)
{
    if (!vorn::link::net::winsockReady())
        return kNoSocket;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in addr = loopback(port);
    if (s != INVALID_SOCKET && ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return handleOf(s);
    // Reached when either call failed; only a socket that was made needs closing.
    if (s != INVALID_SOCKET)
        closesocket(s);
    return kNoSocket;
}

void closeSocket(Handle s) { closesocket(sockOf(s)); }

void abortOnClose(Handle s)
{
    linger abort{};
    abort.l_onoff = 1;
    // On with a time of zero: closing discards unsent data and resets the connection.
    abort.l_linger = 0;
    ::setsockopt(sockOf(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
}

bool waitReadable(Handle s, std::chrono::milliseconds limit) { return waitFor(sockOf(s), POLLRDNORM, limit); }

Handle firstReadable(std::span<const Handle> sockets, std::chrono::milliseconds limit)
{
    std::vector<WSAPOLLFD> polled;
    for (const Handle s : sockets)
        polled.push_back({sockOf(s), POLLRDNORM, 0});
    // A positive count means at least one entry has events, and the first in the caller's order
    // wins. Errors and hang-ups count too.
    if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), static_cast<INT>(limit.count())) > 0)
        for (const WSAPOLLFD& p : polled)
            if (p.revents != 0)
                return handleOf(p.fd);
    return kNoSocket;
}

std::ptrdiff_t receive(Handle s, char* buf, std::size_t max)
{
    // recv takes an int length, so a larger buffer is cut to INT_MAX; the caller goes by the
    // returned count anyway.
    const int n = ::recv(sockOf(s), buf, static_cast<int>(std::min<std::size_t>(max, INT_MAX)), 0);
    if (n >= 0)
        return n;
    // On a non-blocking socket an empty receive buffer is no failure, so it gets a value of its
    // own, apart from 0 for the peer's end.
    return WSAGetLastError() == WSAEWOULDBLOCK ? kNothingYet : -1;
}

std::ptrdiff_t sendSome(Handle s, std::span<const std::string_view> pieces)
{
    // This wait bounds the send: a peer that does not read for kSendWait yields 0, and the caller
    // may try again.
    if (!waitFor(sockOf(s), POLLWRNORM, kSendWait))
        return 0;
    std::vector<WSABUF> bufs;
    bufs.reserve(pieces.size());
    for (auto piece : pieces)
        bufs.push_back({static_cast<ULONG>(piece.size()), const_cast<char*>(piece.data())});
    DWORD sent = 0;
    if (WSASend(sockOf(s), bufs.data(), static_cast<DWORD>(bufs.size()), &sent, 0, nullptr, nullptr) == 0)
        return sent > 0 ? static_cast<std::ptrdiff_t>(sent) : -1;
    // The room seen by the poll may not suffice when the send runs; that too means try again.
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

bool endedInOrder(Handle s)
{
    // Wine ends a reset stream as if in order and shows the reset only as POLLERR, which
    // stays; Windows fails a receive with WSAECONNRESET. Winsock has no state to ask
    // under Wine (SIO_TCP_INFO is not there).
    WSAPOLLFD p{};
    p.fd = sockOf(s);
    p.events = POLLRDNORM;
    // A zero limit asks about this moment only: with no event pending, the peer has not ended the
    // stream.
    if (WSAPoll(&p, 1, 0) != 1 || (p.revents & POLLERR) != 0)
        return false;
    char byte = 0;
    // Peeking takes nothing from the stream. Unread data gives 1 and so false, so read what has
    // arrived before asking; a reset gives an error, also false.
    return ::recv(sockOf(s), &byte, 1, MSG_PEEK) == 0;
}

} // namespace vorn::test::sock
