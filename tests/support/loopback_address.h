/*
 * Builds IPv4 and IPv6 loopback socket addresses and reads the port back from one; callers see
 * ports in host byte order, the structures hold them in network order.
 */
#pragma once
// The loopback addresses of sim_socket.h as socket addresses, POSIX and Winsock alike.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "support/sim_socket.h"

#include <cstdint>
#include <cstring>

namespace vorn::test::sock {

inline sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

inline sockaddr_storage loopback(std::uint16_t port, Loopback at)
{
    sockaddr_storage addr{};
    if (at == Loopback::V4) {
        const sockaddr_in v4 = loopback(port);
        // sockaddr_storage is only room for either family, so the bytes are copied in and out
        // instead of being accessed through a cast pointer.
        std::memcpy(&addr, &v4, sizeof v4);
        return addr;
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(port);
    std::memcpy(&addr, &v6, sizeof v6);
    return addr;
}

inline std::uint16_t portOf(const sockaddr_storage& addr)
{
    if (addr.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &addr, sizeof v6);
        return ntohs(v6.sin6_port);
    }
    // A family other than AF_INET6 is read as IPv4.
    sockaddr_in v4{};
    std::memcpy(&v4, &addr, sizeof v4);
    return ntohs(v4.sin_port);
}

} // namespace vorn::test::sock
