#include "core/link/tcp/tcplink.h"

#include "core/diag.h"
#include "core/link/tcp/tcpport.h"
#include "core/link/vxi11/oncrpc.h"

namespace vorn::link::tcp {

std::unique_ptr<IPort> makePort(const TcpLink& link)
{
    return std::make_unique<TCPPort>(TcpEndpoints{link.endpoint}, link.waits);
}

std::string linkText(const TcpLink& link) { return net::endpointText(link.endpoint); }

Resource resourceOf(const TcpLink& link) { return {Resource::Socket, link.endpoint}; }

TcpLink linkOfSocket(const Resource& resource, const net::SocketWaits& waits) { return {resource.host, waits}; }

std::optional<Fallback<vxi11::Vxi11Link>> fallbackOf(const TcpLink& link, const Status& opened)
{
    if (opened.why != Failure::Refused || !link.orVxi11)
        return std::nullopt;
    net::TcpEndpoint host = link.endpoint;
    host.port = vxi11::rpc::kPortmapperPort;
    vxi11::Vxi11Link vxi11{host, std::string(kDefaultLanDevice), link.waits};
    std::string notice = diag::detail::joined("port", link.endpoint.port, "refused the connection: the link is VXI-11,",
                                              vxi11::linkText(vxi11));
    return Fallback<vxi11::Vxi11Link>{std::move(vxi11), std::move(notice)};
}

} // namespace vorn::link::tcp
