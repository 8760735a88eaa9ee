#include "core/link/factory.h"

#include "core/link/instrument.h"

#include <memory>

namespace vorn::link {
namespace {

std::unique_ptr<IPort> makePort(const TcpLink& tcp)
{
    return std::make_unique<TCPPort>(TcpEndpoints{tcp.endpoint}, tcp.waits);
}

std::unique_ptr<IPort> makePort(const UsbLink& usb) { return std::make_unique<USBPort>(Matchers{usb.device}); }

} // namespace

std::string linkText(const Link& link)
{
    if (const auto* tcp = std::get_if<TcpLink>(&link))
        return net::endpointText(tcp->endpoint);
    return std::get<UsbLink>(link).device.devname();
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
    client.reset(std::visit([](const auto& l) { return makePort(l); }, link));
    return client.open(0);
}

} // namespace vorn::link
