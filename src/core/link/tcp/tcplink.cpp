#include "core/link/tcp/tcplink.h"

#include "core/diag.h"
#include "core/link/tcp/tcpport.h"
#include "core/link/vxi11/oncrpc.h"

#include <algorithm>
#include <string_view>

namespace vorn::link::tcp {

std::unique_ptr<IPort> makePort(const TcpLink& link)
{
    return std::make_unique<TCPPort>(TcpEndpoints{link.endpoint}, link.waits);
}

std::string linkText(const TcpLink& link) { return net::endpointText(link.endpoint); }

Resource resourceOf(const TcpLink& link) { return {Resource::Socket, link.endpoint}; }

TcpLink linkOfSocket(const Resource& resource, const net::SocketWaits& waits) { return {resource.host, waits}; }

namespace {

std::string refusedNotice(const TcpLink& link, std::string_view kind, const std::string& resource)
{
    return diag::detail::joined("port", link.endpoint.port, "refused the connection: the link is", kind, resource);
}

} // namespace

Fallbacks<hislip::HislipLink, vxi11::Vxi11Link> fallbackOf(const TcpLink& link, const Status& opened)
{
    Fallbacks<hislip::HislipLink, vxi11::Vxi11Link> fallbacks;
    if (opened.why != Failure::Refused)
        return fallbacks;
    if (link.orHislip) {
        net::TcpEndpoint host = link.endpoint;
        host.port = kHislipPort;
        net::SocketWaits waits = link.waits;
        waits.connect = std::min(waits.connect, waits::kFallbackConnect);
        hislip::HislipLink hislip{host, std::string(kDefaultHislipDevice), waits};
        std::string notice = refusedNotice(link, "HiSLIP,", hislip::linkText(hislip));
        std::get<0>(fallbacks) = {std::move(hislip), std::move(notice)};
    }
    if (link.orVxi11) {
        net::TcpEndpoint host = link.endpoint;
        host.port = vxi11::rpc::kPortmapperPort;
        vxi11::Vxi11Link vxi11{host, std::string(kDefaultLanDevice), link.waits};
        std::string notice = refusedNotice(link, "VXI-11,", vxi11::linkText(vxi11));
        std::get<1>(fallbacks) = {std::move(vxi11), std::move(notice)};
    }
    return fallbacks;
}

} // namespace vorn::link::tcp
