#include "discovery/datagram.h"

#include "core/link/net/socketos.h"
#include "discovery/ipv4.h"

#include <winsock2.h>
#include <ws2tcpip.h>


namespace vorn::discovery {
namespace {

using ipv4::inAddrOf;
using ipv4::octetsOf;
using ipv4::socketAddress;

SOCKET sockOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

using link::net::setSocketOn;
using link::net::setSocketOption;

std::optional<SOCKET> openUdp()
{
    if (!link::net::winsockReady())
        return std::nullopt;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return std::nullopt;
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    // A datagram refused by a peer's port must not fail the next receive with WSAECONNRESET.
    DWORD off = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(s, _WSAIOW(IOC_VENDOR, 12) /* SIO_UDP_CONNRESET */, &off, sizeof off, nullptr, 0, &returned, nullptr,
               nullptr);
    return s;
}

} // namespace

std::vector<Interface> broadcastInterfaces()
{
    std::vector<Interface> found;
    const std::optional<SOCKET> s = openUdp();
    if (!s)
        return found;
    // Windows reports 255.255.255.255 as every interface's broadcast address; the
    // subnet's own is the address with the host bits set.
    INTERFACE_INFO list[64];
    DWORD bytes = 0;
    if (::WSAIoctl(*s, SIO_GET_INTERFACE_LIST, nullptr, 0, list, sizeof list, &bytes, nullptr, nullptr) == 0) {
        for (std::size_t i = 0; i < bytes / sizeof(INTERFACE_INFO); ++i) {
            const INTERFACE_INFO& info = list[i];
            if (info.iiAddress.Address.sa_family != AF_INET || !(info.iiFlags & IFF_UP)
                || !(info.iiFlags & IFF_BROADCAST) || (info.iiFlags & IFF_LOOPBACK))
                continue;
            const link::net::Octets address = octetsOf(info.iiAddress.AddressIn.sin_addr);
            const link::net::Octets mask = octetsOf(info.iiNetmask.AddressIn.sin_addr);
            link::net::Octets broadcast;
            for (std::size_t b = 0; b < 4; ++b)
                broadcast[b] = static_cast<std::uint8_t>(address[b] | ~mask[b]);
            found.push_back({link::net::dottedDecimal(address), address, broadcast});
        }
    }
    link::net::closeSocket(static_cast<std::intptr_t>(*s));
    return found;
}

UdpSocket::~UdpSocket()
{
    if (handle_ != kInvalid)
        link::net::closeSocket(handle_);
}

std::optional<UdpSocket> UdpSocket::forQueries(std::string& why)
{
    const std::optional<SOCKET> s = openUdp();
    if (!s) {
        why = link::net::lastSocketError();
        return std::nullopt;
    }
    const auto h = static_cast<std::intptr_t>(*s);
    UdpSocket socket(h);
    const DWORD ttl = 255;
    const sockaddr_in any = socketAddress({}, 0);
    if (!setSocketOn(h, SOL_SOCKET, SO_BROADCAST) || !setSocketOption(h, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl)
        || ::bind(*s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        why = link::net::lastSocketError();
        return std::nullopt;
    }
    return socket;
}

std::optional<UdpSocket> UdpSocket::mdnsListener(std::span<const Interface> interfaces)
{
    const std::optional<SOCKET> s = openUdp();
    if (!s)
        return std::nullopt;
    const auto h = static_cast<std::intptr_t>(*s);
    UdpSocket socket(h);
    const sockaddr_in at = socketAddress({}, kMdnsPort);
    if (!setSocketOn(h, SOL_SOCKET, SO_REUSEADDR) || ::bind(*s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
        return std::nullopt;
    bool joined = false;
    for (const Interface& i : interfaces) {
        ip_mreq group{inAddrOf(kMdnsGroup), inAddrOf(i.address)};
        joined = setSocketOption(h, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) || joined;
    }
    if (!joined)
        return std::nullopt;
    return socket;
}

bool UdpSocket::sendTo(const link::net::Octets& to, std::uint16_t port, std::string_view bytes)
{
    const sockaddr_in sa = socketAddress(to, port);
    return ::sendto(sockOf(handle_), bytes.data(), static_cast<int>(bytes.size()), 0,
                    reinterpret_cast<const sockaddr*>(&sa), sizeof sa)
           == static_cast<int>(bytes.size());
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
    fd_set readable;
    FD_ZERO(&readable);
    for (const UdpSocket* s : sockets)
        FD_SET(sockOf(s->handle_), &readable);
    timeval tv{static_cast<long>(slice.count() / 1000), static_cast<long>((slice.count() % 1000) * 1000)};
    if (::select(0, &readable, nullptr, nullptr, &tv) <= 0)
        return std::nullopt;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        const SOCKET s = sockOf(sockets[i]->handle_);
        if (!FD_ISSET(s, &readable))
            continue;
        std::string buffer(9000, '\0');
        sockaddr_in from{};
        int size = sizeof from;
        const int n =
            ::recvfrom(s, buffer.data(), static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0 || from.sin_family != AF_INET)
            continue;
        buffer.resize(static_cast<std::size_t>(n));
        return std::pair{i, Datagram{octetsOf(from.sin_addr), ntohs(from.sin_port), std::move(buffer)}};
    }
    return std::nullopt;
}

} // namespace vorn::discovery
