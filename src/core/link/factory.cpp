#include "core/link/factory.h"

#include "core/diag.h"
#include "core/link/usb/devices.h"

namespace vorn::link {
namespace {

template <typename L>
Status open(Scpiclient& client, const L& link)
{
    client.reset(makePort(link));
    return client.open(0);
}

template <typename L>
Status connectKind(Scpiclient& client, const L& link)
{
    const Status opened = open(client, link);
    if constexpr (requires { fallbackOf(link, opened); }) {
        if (opened)
            return opened;
        const auto fallback = fallbackOf(link, opened);
        if (!fallback || !open(client, fallback->link))
            return opened;
        diag::notice(fallback->notice);
        return {};
    } else {
        return opened;
    }
}

} // namespace

std::string linkText(const Link& link)
{
    return std::visit([](const auto& l) { return linkText(l); }, link);
}

bool needsDriver(const Link& link)
{
    return std::visit(
        [](const auto& l) {
            if constexpr (requires { needsDriver(l); })
                return needsDriver(l);
            else
                return false;
        },
        link);
}

Link instrumentAt(const net::TcpEndpoint& at, const net::SocketWaits& waits, bool thatPortOnly)
{
    return TcpLink{at, waits, !thatPortOnly};
}

Link linkOf(const Resource& resource, net::SocketWaits waits)
{
    switch (resource.kind) {
    case Resource::Socket:
        return tcp::linkOfSocket(resource, waits);
    case Resource::Instr:
        return vxi11::linkOfInstr(resource, waits);
    case Resource::Hislip:
        return hislip::linkOfHislip(resource, waits);
    case Resource::UsbInstr:
        return usb::linkOfInstr(resource);
    case Resource::UsbRaw:
        return usb::linkOfRaw(resource);
    }
    return vxi11::linkOfInstr(resource, waits);
}

Resource resourceOf(const Link& link)
{
    return std::visit([](const auto& l) { return resourceOf(l); }, link);
}

std::vector<Link> usbInstruments(const std::shared_ptr<usb::Backend>& bus)
{
    std::vector<Link> links;
    for (const usb::Listed& listed : usb::instruments(bus))
        links.push_back(std::visit([](const auto& l) { return Link(l); }, listed));
    return links;
}

Status connect(Scpiclient& client, const Link& link)
{
    return std::visit([&](const auto& l) { return connectKind(client, l); }, link);
}

} // namespace vorn::link
