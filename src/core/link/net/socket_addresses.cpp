// Where an endpoint can be reached: the same on every system (getaddrinfo is POSIX and
// Winsock alike).

#include "core/link/net/socket.h"
#include "core/link/net/socketos.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>
#include <memory>

namespace vorn::link::net {
namespace {

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// getaddrinfo's list for host (and service, may be null); its error code in err.
AddressList lookUp(const std::string& host, const char* service, const addrinfo& hints, int& err)
{
    addrinfo* list = nullptr;
    err = getaddrinfo(host.c_str(), service, &hints, &list);
    return AddressList(err == 0 ? list : nullptr, freeaddrinfo);
}

// The answers that mean the name is not known, also when no name server can tell.
bool notFound(int err)
{
    return err == EAI_NONAME || err == EAI_AGAIN || err == EAI_FAIL
#ifdef EAI_NODATA
           || err == EAI_NODATA
#endif
#ifdef EAI_ADDRFAMILY
           || err == EAI_ADDRFAMILY
#endif
        ;
}

SocketAddress addressOf(const void* addr, std::size_t size)
{
    return {std::string(static_cast<const char*>(addr), size)};
}

} // namespace

Result<SocketAddresses> resolve(const TcpEndpoint& at)
{
    if (at.host.empty()) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        std::memcpy(&addr.sin_addr, at.address.data(), at.address.size()); // network order: first piece first
        addr.sin_port = htons(at.port);
        return SocketAddresses{addressOf(&addr, sizeof addr)};
    }
    if (!winsockReady())
        return failed<SocketAddresses>(Failure::Failed);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    int err = 0;
    const AddressList list = lookUp(at.host, std::to_string(at.port).c_str(), hints, err);
    if (err != 0)
        return failed<SocketAddresses>(notFound(err) ? Failure::Unresolved : Failure::Failed, {}, at.host);
    SocketAddresses addresses;
    for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next)
        addresses.push_back(addressOf(a->ai_addr, a->ai_addrlen));
    return addresses;
}

bool isIpv6Address(const std::string& text)
{
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    int err = 0;
    return winsockReady() && lookUp(text, nullptr, hints, err) != nullptr;
}

} // namespace vorn::link::net
