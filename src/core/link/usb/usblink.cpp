#include "core/link/usb/usblink.h"

#include "core/diag.h"
#include "core/link/usb/usbtmcport.h"

namespace vorn::link::usb {
namespace {

detail::DEVInfo deviceOf(const Resource& resource)
{
    return {resource.vid, resource.pid, 0, resourceText(resource), resource.serial};
}

} // namespace

std::unique_ptr<IPort> makePort(const UsbLink& link) { return std::make_unique<USBPort>(link.device, link.bus); }

std::unique_ptr<IPort> makePort(const UsbtmcLink& link)
{
    return std::make_unique<UsbtmcPort>(link.device, link.interface, link.bus);
}

std::string linkText(const UsbLink& link) { return link.device.devname(); }
std::string linkText(const UsbtmcLink& link) { return link.device.devname(); }

Resource resourceOf(const UsbLink& link)
{
    return {Resource::UsbRaw, link.device.vid(), link.device.pid(), link.device.serial()};
}

Resource resourceOf(const UsbtmcLink& link)
{
    return {Resource::UsbInstr, link.device.vid(), link.device.pid(), link.device.serial(), link.interface};
}

bool needsDriver(const UsbLink& link) { return link.device.needsDriver(); }
bool needsDriver(const UsbtmcLink& link) { return link.device.needsDriver(); }

UsbLink linkOfRaw(const Resource& resource) { return {deviceOf(resource)}; }
UsbtmcLink linkOfInstr(const Resource& resource) { return {deviceOf(resource), resource.interface}; }

Fallbacks<visa::VisaLink> fallbackOf(const UsbtmcLink& link, const Status& opened)
{
    if (opened.why != Failure::NeedsDriver && opened.why != Failure::DeviceNotFound)
        return {};
    const Resource wanted = resourceOf(link);
    auto visa = visa::visaLinkOf(wanted, resourceText(wanted));
    if (!visa)
        return {};
    std::string notice =
        diag::detail::joined("libusb cannot open", linkText(link) + ": the link goes through VISA,", visa->resource);
    return Fallback<visa::VisaLink>{std::move(*visa), std::move(notice)};
}

} // namespace vorn::link::usb
