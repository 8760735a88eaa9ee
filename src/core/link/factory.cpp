#include "core/link/factory.h"

#include "core/diag.h"
#include "core/link/instrument.h"
#include "core/link/oncrpc.h"
#include "core/link/vxi11port.h"

#include <memory>

namespace vorn::link {
namespace {

std::unique_ptr<IPort> makePort(const TcpLink& tcp)
{
    return std::make_unique<TCPPort>(TcpEndpoints{tcp.endpoint}, tcp.waits);
}

std::unique_ptr<IPort> makePort(const UsbLink& usb) { return std::make_unique<USBPort>(Matchers{usb.device}); }

std::unique_ptr<IPort> makePort(const Vxi11Link& vxi11)
{
    return std::make_unique<Vxi11Port>(vxi11.host, vxi11.device, vxi11.waits);
}

Status open(Scpiclient& client, const Link& link)
{
    client.reset(std::visit([](const auto& l) { return makePort(l); }, link));
    return client.open(0);
}

} // namespace

std::string linkText(const Link& link)
{
    if (const auto* tcp = std::get_if<TcpLink>(&link))
        return net::endpointText(tcp->endpoint);
    if (const auto* usb = std::get_if<UsbLink>(&link))
        return usb->device.devname();
    return resourceText(*resourceOf(link));
}

Link linkOf(const Resource& resource, net::SocketWaits waits)
{
    if (resource.kind == Resource::Socket)
        return TcpLink{resource.host, waits};
    return Vxi11Link{resource.host, resource.device, waits};
}

std::optional<Resource> resourceOf(const Link& link)
{
    if (const auto* tcp = std::get_if<TcpLink>(&link))
        return Resource{Resource::Socket, tcp->endpoint, {}};
    if (const auto* vxi11 = std::get_if<Vxi11Link>(&link))
        return Resource{Resource::Instr, vxi11->host, vxi11->device};
    return std::nullopt;
}

std::vector<UsbLink> usbInstruments()
{
    std::vector<UsbLink> found;
    for (const Matcher& family : instrument::families())
        for (detail::DEVInfo& device : detail::USBUtils::scan(family))
            found.push_back({std::move(device)});
    return found;
}

Status connect(Scpiclient& client, const Link& link)
{
    const Status opened = open(client, link);
    const auto* tcp = std::get_if<TcpLink>(&link);
    if (opened.why != Failure::Refused || !tcp || !tcp->orVxi11)
        return opened;
    net::TcpEndpoint host = tcp->endpoint;
    host.port = rpc::kPortmapperPort;
    const Vxi11Link vxi11{host, std::string(kDefaultLanDevice), tcp->waits};
    if (!open(client, vxi11))
        return opened;
    diag::notice("port", tcp->endpoint.port, "refused the connection: the link is VXI-11,", linkText(vxi11));
    return {};
}

} // namespace vorn::link
