/*
 * Implements the simulator's socket calls over POSIX TCP, with a plain descriptor as the handle
 * and kNoSocket for failure. Bound sockets come from bindTo, which reports the port actually in
 * use; acceptClient takes connections from a listener and puts a time limit on their sends. The
 * results of receive and sendSome tell the caller whether to go on, try again or give up. Nothing
 * is remembered between calls: the caller owns each handle and ends it with closeSocket, calling
 * abortOnClose before that if the peer is to see a reset.
 */
#include "support/sim_socket.h"

#include "support/loopback_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace vorn::test::sock {

namespace {

// Takes the address by value because getsockname writes the real one over it: with port 0 the
// kernel picks a free port, and that number ends up in bound. On failure bound is left as it was.
Handle bindTo(sockaddr_storage addr, bool listening, std::uint16_t& bound)
{
    const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    if (listening) {
        // A fixed port stays usable while connections of an earlier run linger in TIME_WAIT.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    }
    // The length must fit the family, not sockaddr_storage; getsockname then takes the same
    // variable as the room it may fill.
    socklen_t len = addr.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    // The steps run in this order and stop at the first failure, so one close covers them all.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || (listening && ::listen(fd, 8) != 0)
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    bound = portOf(addr);
    return fd;
}

} // namespace

Handle bindLoopback(std::uint16_t port, bool listening, std::uint16_t& bound, Loopback at)
{
    return bindTo(loopback(port, at), listening, bound);
}

Handle listenIpv4(const std::string& address, std::uint16_t port, std::uint16_t& bound)
{
    sockaddr_in v4 = loopback(port);
    // Only 1 means a valid dotted address; a host name gives 0 and is refused without a lookup.
    if (inet_pton(AF_INET, address.c_str(), &v4.sin_addr) != 1)
        return kNoSocket;
    sockaddr_storage addr{};
    std::memcpy(&addr, &v4, sizeof v4);
    return bindTo(addr, true, bound);
}

Handle acceptClient(Handle listener)
{
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return kNoSocket;
    // A blocked send gives up after this time with EAGAIN, which sendSome reports as 0. The whole
    // wait goes into the microseconds field, so kSendWait must stay below one second.
    timeval tv{0, static_cast<suseconds_t>(std::chrono::microseconds(kSendWait).count())};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

Handle connectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return kNoSocket;
}

void closeSocket(Handle s) { ::close(s); }

void abortOnClose(Handle s)
{
    // Lingering for zero seconds makes close drop unsent data and send a reset instead of an
    // orderly end.
    const linger abort{1, 0};
    ::setsockopt(s, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

bool waitReadable(Handle s, std::chrono::milliseconds limit)
{
    pollfd p{s, POLLIN, 0};
    // An end of stream or a socket error also counts as readable; the next receive tells which it
    // was.
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

Handle firstReadable(std::span<const Handle> sockets, std::chrono::milliseconds limit)
{
    std::vector<pollfd> polled;
    for (const Handle s : sockets)
        polled.push_back({s, POLLIN, 0});
    // The caller's order decides between several ready sockets. Testing for any event also reports
    // one that has only hung up or failed.
    if (::poll(polled.data(), polled.size(), static_cast<int>(limit.count())) > 0)
        for (const pollfd& p : polled)
            if (p.revents != 0)
                return p.fd;
    return kNoSocket;
}

std::ptrdiff_t receive(Handle s, char* buf, std::size_t max)
{
    const ssize_t n = ::recv(s, buf, max, 0);
    // 0 passes through and means that the peer has ended its side.
    return n < 0 ? -1 : n;
}

// May send only a part, counted across the pieces: 60 for pieces of 10 and 100 bytes means the
// first and 50 bytes of the second. The caller sends the rest.
std::ptrdiff_t sendSome(Handle s, std::span<const std::string_view> pieces)
{
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    for (auto piece : pieces)
        iov.push_back({const_cast<char*>(piece.data()), piece.size()});
    msghdr msg{};
    msg.msg_iov = iov.data();
    msg.msg_iovlen = iov.size();
    // The flag turns a send on a reset connection into an error instead of SIGPIPE.
    const ssize_t n = ::sendmsg(s, &msg, MSG_NOSIGNAL);
    if (n > 0)
        return n;
    // 0 means nothing went out for now and the caller may try again. A send of no bytes at all
    // gives -1, so the pieces must hold at least one.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

bool endedInOrder(Handle s)
{
    tcp_info info{};
    socklen_t len = sizeof info;
    // CLOSE_WAIT means the peer's FIN has come and this side is still open; a reset leaves another
    // state. Ask before closing the handle.
    return ::getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_CLOSE_WAIT;
}

} // namespace vorn::test::sock
