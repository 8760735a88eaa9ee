#pragma once
// The two kinds of USB link, each a description and its face: an instrument of the two
// families over their own endpoints, and a USBTMC interface of an instrument of any maker
// (which falls back to the system's VISA library when libusb cannot open it).

#include "core/link/face.h"
#include "core/link/iport.h"
#include "core/link/resource.h"
#include "core/link/usb/usbport.h"
#include "core/link/visa/visalink.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vorn::link::usb {

// An instrument of the two families on the USB bus, as a scan found it: it is found again
// on the same bus by its ids and bus address when the link opens (by its ids and serial
// number when a resource string named it).
struct UsbLink {
    detail::DEVInfo device;
    std::shared_ptr<Backend> bus = libusbBackend();
};

// A USBTMC interface of an instrument of any maker, found as UsbLink's device is.
struct UsbtmcLink {
    detail::DEVInfo device;
    std::uint8_t interface = 0;
    std::shared_ptr<Backend> bus = libusbBackend();
};

std::unique_ptr<IPort> makePort(const UsbLink& link);
std::unique_ptr<IPort> makePort(const UsbtmcLink& link);
// The product name, as the device list shows it.
std::string linkText(const UsbLink& link);
std::string linkText(const UsbtmcLink& link);
Resource resourceOf(const UsbLink& link);
Resource resourceOf(const UsbtmcLink& link);
bool needsDriver(const UsbLink& link);
bool needsDriver(const UsbtmcLink& link);
// UsbRaw gives a UsbLink, UsbInstr a UsbtmcLink, on libusb's bus.
UsbLink linkOfRaw(const Resource& resource);
UsbtmcLink linkOfInstr(const Resource& resource);
// The system's VISA library's link to the same instrument, when libusb could not open it
// (not found, or another driver holds it) and the library knows it.
Fallbacks<visa::VisaLink> fallbackOf(const UsbtmcLink& link, const Status& opened);

} // namespace vorn::link::usb
