#include "core/link/factory.h"

#include "core/diag.h"
#include "core/link/instrument.h"
#include "core/link/oncrpc.h"
#include "core/link/usbtmc.h"
#include "core/link/visaport.h"
#include "core/link/vxi11port.h"

#include <algorithm>
#include <memory>

namespace vorn::link {
namespace {

std::unique_ptr<IPort> makePort(const TcpLink& tcp)
{
    return std::make_unique<TCPPort>(TcpEndpoints{tcp.endpoint}, tcp.waits);
}

std::unique_ptr<IPort> makePort(const UsbLink& usb) { return std::make_unique<USBPort>(usb.device); }

std::unique_ptr<IPort> makePort(const UsbtmcLink& usbtmc)
{
    return std::make_unique<UsbtmcPort>(usbtmc.device, usbtmc.interface);
}

std::unique_ptr<IPort> makePort(const VisaLink& visa)
{
    return std::make_unique<VisaPort>(visa::system(), visa.resource, visa.name);
}

std::unique_ptr<IPort> makePort(const Vxi11Link& vxi11)
{
    return std::make_unique<Vxi11Port>(vxi11.host, vxi11.device, vxi11.waits);
}

Status open(Scpiclient& client, const Link& link)
{
    client.reset(std::visit([](const auto& l) { return makePort(l); }, link));
    return client.open(0);
}

// The device a link through libusb names; null for the other links.
const detail::DEVInfo* usbDevice(const Link& link)
{
    if (const auto* usb = std::get_if<UsbLink>(&link))
        return &usb->device;
    if (const auto* usbtmc = std::get_if<UsbtmcLink>(&link))
        return &usbtmc->device;
    return nullptr;
}

// The USB instruments the VISA library knows, each in the place of the USBTMC entry of the
// same instrument that libusb cannot open, else after everything; one that libusb opens
// stays libusb's.
void addVisaInstruments(std::vector<Link>& found, const visa::Library& library)
{
    for (const std::string& name : visa::usbInstruments(library)) {
        const auto named = parseResource(name);
        const auto same = std::find_if(found.begin(), found.end(), [&](const Link& l) {
            const auto* usbtmc = std::get_if<UsbtmcLink>(&l);
            return usbtmc && named && resourceOf(l) == named.value;
        });
        if (same == found.end())
            found.push_back(VisaLink{name, name});
        else if (needsDriver(*same))
            *same = VisaLink{name, std::get<UsbtmcLink>(*same).device.devname()};
    }
}

// The VISA library's link to the instrument a resource string names, when the library
// knows it.
std::optional<VisaLink> visaLinkOf(const Resource& wanted)
{
    const auto library = visa::system();
    if (!library)
        return std::nullopt;
    for (const std::string& name : visa::usbInstruments(*library))
        if (const auto named = parseResource(name); named && named.value == wanted)
            return VisaLink{name, resourceText(wanted)};
    return std::nullopt;
}

} // namespace

std::string linkText(const Link& link)
{
    if (const auto* tcp = std::get_if<TcpLink>(&link))
        return net::endpointText(tcp->endpoint);
    if (const detail::DEVInfo* device = usbDevice(link))
        return device->devname();
    if (const auto* visa = std::get_if<VisaLink>(&link))
        return visa->name;
    return resourceText(resourceOf(link));
}

bool needsDriver(const Link& link)
{
    const detail::DEVInfo* device = usbDevice(link);
    return device && device->needsDriver();
}

Link linkOf(const Resource& resource, net::SocketWaits waits)
{
    switch (resource.kind) {
    case Resource::Socket:
        return TcpLink{resource.host, waits};
    case Resource::Instr:
        break;
    case Resource::UsbInstr:
    case Resource::UsbRaw: {
        const detail::DEVInfo device(resource.vid, resource.pid, 0, resourceText(resource), resource.serial);
        if (resource.kind == Resource::UsbRaw)
            return UsbLink{device};
        return UsbtmcLink{device, resource.interface};
    }
    }
    return Vxi11Link{resource.host, resource.device, waits};
}

Resource resourceOf(const Link& link)
{
    Resource r;
    if (const auto* tcp = std::get_if<TcpLink>(&link)) {
        r.kind = Resource::Socket;
        r.host = tcp->endpoint;
    } else if (const auto* vxi11 = std::get_if<Vxi11Link>(&link)) {
        r.host = vxi11->host;
        r.device = vxi11->device;
    } else if (const auto* visa = std::get_if<VisaLink>(&link)) {
        r = parseResource(visa->resource).value;
    } else {
        const detail::DEVInfo& device = *usbDevice(link);
        const auto* usbtmc = std::get_if<UsbtmcLink>(&link);
        r.kind = usbtmc ? Resource::UsbInstr : Resource::UsbRaw;
        r.vid = device.vid();
        r.pid = device.pid();
        r.serial = device.serial();
        r.interface = usbtmc ? usbtmc->interface : 0;
    }
    return r;
}

std::vector<Link> usbInstruments()
{
    std::vector<Link> found;
    const Matchers families = instrument::families();
    for (const Matcher& family : families)
        for (detail::DEVInfo& device : detail::USBUtils::scan(family))
            found.push_back(UsbLink{std::move(device)});

    std::vector<UsbtmcLink> usbtmc;
    for (const auto& dev : usb::backend()->devices().value) {
        const auto info = dev->info();
        if (std::any_of(families.begin(), families.end(), [&](const Matcher& family) { return family(info); }))
            continue;
        std::optional<detail::DEVInfo> record;
        for (const usb::Interface& setting : dev->interfaces()) {
            if (setting.cls != usbtmc::kInterfaceClass || setting.subclass != usbtmc::kInterfaceSubclass
                || setting.altsetting != 0)
                continue;
            if (!record)
                record = detail::USBUtils::recordOf(*dev);
            usbtmc.push_back({*record, setting.number});
        }
    }
    for (const UsbtmcLink& link : usbtmc) {
        const detail::DEVInfo& d = link.device;
        const bool shared = std::count_if(usbtmc.begin(), usbtmc.end(), [&](const UsbtmcLink& other) {
                                return other.device.devname() == d.devname();
                            }) > 1;
        if (!shared || d.serial().empty()) {
            found.push_back(link);
            continue;
        }
        const detail::DEVInfo named(d.vid(), d.pid(), d.addr(), d.devname() + " (" + d.serial() + ")", d.serial(),
                                    d.needsDriver());
        found.push_back(UsbtmcLink{named, link.interface});
    }
    if (const auto library = visa::system())
        addVisaInstruments(found, *library);
    return found;
}

Status connect(Scpiclient& client, const Link& link)
{
    const Status opened = open(client, link);
    if (const auto* usbtmc = std::get_if<UsbtmcLink>(&link);
        usbtmc && (opened.why == Failure::NeedsDriver || opened.why == Failure::DeviceNotFound)) {
        const auto visa = visaLinkOf(resourceOf(link));
        if (!visa || !open(client, *visa))
            return opened;
        diag::notice("libusb cannot open", linkText(link) + ": the link goes through VISA,", visa->resource);
        return {};
    }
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
