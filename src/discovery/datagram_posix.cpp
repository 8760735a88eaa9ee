#include "discovery/datagram.h"

#include "core/link/net/socketos.h"
#include "discovery/ipv4.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace vorn::discovery {
namespace {

using ipv4::inAddrOf;
using ipv4::octetsOf;
using ipv4::socketAddress;

using link::net::setSocketOn;
using link::net::setSocketOption;

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

} // namespace

std::vector<Interface> broadcastInterfaces()
{
    std::vector<Interface> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(flags & IFF_UP) || !(flags & IFF_BROADCAST)
            || (flags & IFF_LOOPBACK) || !i->ifa_broadaddr)
            continue;
        found.push_back({i->ifa_name, octetsOf(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr),
                         octetsOf(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr)});
    }
    ::freeifaddrs(list);
    return found;
}

UdpSocket::~UdpSocket()
{
    if (handle_ != kInvalid)
        link::net::closeSocket(handle_);
}

std::optional<UdpSocket> UdpSocket::forQueries(std::string& why)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = link::net::lastSocketError();
        return std::nullopt;
    }
    UdpSocket s(fd);
    const unsigned char ttl = 255;
    const sockaddr_in any = socketAddress({}, 0);
    if (!setSocketOn(fd, SOL_SOCKET, SO_BROADCAST)
        || !setSocketOption(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl)
        || ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        why = link::net::lastSocketError();
        return std::nullopt;
    }
    return s;
}

std::optional<UdpSocket> UdpSocket::mdnsListener(std::span<const Interface> interfaces)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt;
    UdpSocket s(fd);
    const sockaddr_in at = socketAddress({}, kMdnsPort);
    // Avahi shares the port with SO_REUSEADDR; a listener that set SO_REUSEPORT as well
    // takes only others that did too.
    if (!setSocketOn(fd, SOL_SOCKET, SO_REUSEADDR) || !setSocketOn(fd, SOL_SOCKET, SO_REUSEPORT)
        || ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
        return std::nullopt;
    bool joined = false;
    for (const Interface& i : interfaces) {
        ip_mreq group{inAddrOf(kMdnsGroup), inAddrOf(i.address)};
        joined = setSocketOption(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) || joined;
    }
    if (!joined)
        return std::nullopt;
    return s;
}

bool UdpSocket::sendTo(const link::net::Octets& to, std::uint16_t port, std::string_view bytes)
{
    const sockaddr_in sa = socketAddress(to, port);
    return ::sendto(fdOf(handle_), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa)
           == static_cast<ssize_t>(bytes.size());
}

bool UdpSocket::sendMulticast(const Interface& via, std::string_view bytes)
{
    const in_addr out = inAddrOf(via.address);
    return setSocketOption(handle_, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out)
           && sendTo(kMdnsGroup, kMdnsPort, bytes);
}

std::optional<std::pair<std::size_t, Datagram>> UdpSocket::receiveAny(std::span<UdpSocket* const> sockets,
                                                                      std::chrono::milliseconds slice)
{
    std::vector<pollfd> fds;
    for (const UdpSocket* s : sockets)
        fds.push_back({fdOf(s->handle_), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), static_cast<int>(slice.count())) <= 0)
        return std::nullopt;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & POLLERR) { // taken, so that the next poll waits again
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, &error, &size);
        }
        if (!(fds[i].revents & POLLIN))
            continue;
        // An mDNS message may fill a jumbo frame (RFC 6762 17).
        std::string buffer(9000, '\0');
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            ::recvfrom(fds[i].fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0 || from.sin_family != AF_INET)
            continue;
        buffer.resize(static_cast<std::size_t>(n));
        return std::pair{i, Datagram{octetsOf(from.sin_addr), ntohs(from.sin_port), std::move(buffer)}};
    }
    return std::nullopt;
}

} // namespace vorn::discovery
