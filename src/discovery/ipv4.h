#pragma once
// IPv4 addresses between the search's octets and the system's socket structures, the same
// on POSIX and on Windows; for datagram_posix.cpp and datagram_win.cpp only.

#include "core/link/net/endpoint.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>
#include <cstring>

namespace vorn::discovery::ipv4 {

inline link::net::Octets octetsOf(const in_addr& a)
{
    link::net::Octets o;
    std::memcpy(o.data(), &a.s_addr, 4);
    return o;
}

inline in_addr inAddrOf(const link::net::Octets& o)
{
    in_addr a{};
    std::memcpy(&a.s_addr, o.data(), 4);
    return a;
}

inline sockaddr_in socketAddress(const link::net::Octets& to, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = inAddrOf(to);
    return sa;
}

} // namespace vorn::discovery::ipv4
