#pragma once
// The narrow seam between USBPort and the USB library. Production uses libusb-1.0
// (usb_libusb.cpp); tests hand a fake bus to the ports, links and lists that use one.
// Each port keeps the bus its device was found on.
//
// Threads: a backend is used from one thread at a time (whichever runs the link work).

#include "core/cancel.h"
#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::link::usb {

// What a matcher may look at; the strings are read only for devices that match.
struct DeviceInfo {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
};

inline constexpr std::uint8_t kBulk = 2, kInterrupt = 3; // bmAttributes' transfer types

struct Endpoint {
    std::uint8_t address = 0;
    std::uint8_t type = 0;
    std::size_t packet = 0; // wMaxPacketSize without the extra high-speed transactions
};

// One setting of an interface of the active configuration.
struct Interface {
    std::uint8_t number = 0;
    std::uint8_t altsetting = 0;
    std::uint8_t cls = 0;
    std::uint8_t subclass = 0;
    std::uint8_t protocol = 0;
    std::vector<Endpoint> endpoints;
};

// Where a link's transfers go: the interface (claimed while the link lives) and its
// OUT and IN endpoints.
struct Pipes {
    std::uint8_t interface = 0;
    std::uint8_t altsetting = 0;
    Endpoint out;
    Endpoint in;
};

// The setting that carries the two families' endpoints (instrument/families.h).
std::optional<Pipes> familyPipes(const std::vector<Interface>& interfaces);
// The bulk OUT and bulk IN endpoints of interface `number`'s first setting.
std::optional<Pipes> bulkPipes(const std::vector<Interface>& interfaces, std::uint8_t number);

// The device's strings as UTF-8; nullopt where the device has none or it cannot be read.
struct Strings {
    std::optional<std::string> product;
    std::optional<std::string> serial;
};

// An open handle on a device with the pipes' interface claimed; transfers use the type
// each endpoint declares (bulk or interrupt). Destruction releases the interface and the
// handle.
class Link {
public:
    virtual ~Link() = default;
    // A USB port reset of the device; fails (Unplugged) when the device is gone.
    virtual Status reset() = 0;
    // One transfer to the OUT endpoint; the count sent. Fails with TransferTimedOut,
    // Unplugged, Stalled or Failed, or Cancelled within kCancelCheck of a request on
    // cancel (which may be null).
    virtual Result<std::size_t> write(std::string_view data, std::chrono::milliseconds timeout,
                                      const CancelFlag* cancel) = 0;
    // One transfer of at most max bytes from the IN endpoint, appended to `into`; the
    // count. Fails as write does, and then nothing is appended. A device sends whole
    // packets: a max that is not a multiple of inPacketSize() can overflow.
    virtual Result<std::size_t> readAppend(std::string& into, std::size_t max, std::chrono::milliseconds timeout,
                                           const CancelFlag* cancel) = 0;
    // wMaxPacketSize of the IN endpoint.
    virtual std::size_t inPacketSize() const = 0;
    // A control request with an IN data stage of at most `length` bytes; what came.
    // Fails with TransferTimedOut, Unplugged, Stalled (the device refused the request)
    // or Failed.
    virtual Result<std::string> controlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                          std::uint16_t index, std::uint16_t length,
                                          std::chrono::milliseconds timeout) = 0;
    // Clears a halt of one of the link's endpoints (and its data toggle).
    virtual Status clearHalt(std::uint8_t endpoint) = 0;
};

// A device present on the bus when it was listed. Holding it keeps the library's record
// alive; it does not open the device.
class Device {
public:
    virtual ~Device() = default;
    virtual DeviceInfo info() const = 0;
    // The interfaces of the active configuration, from the descriptors the system keeps;
    // empty when they cannot be read.
    virtual std::vector<Interface> interfaces() = 0;
    // Opens the device for a moment to read them; fails as open does.
    virtual Result<Strings> strings() = 0;
    // Opens the device and claims the pipes' interface (never null on success). Fails
    // with AccessDenied, Busy, NeedsDriver (Windows: no WinUSB driver bound), Unplugged
    // or Failed.
    virtual Result<std::unique_ptr<Link>> open(const Pipes& pipes) = 0;
};

// The devices in the library's order; fails (Failed, empty) when the library cannot list
// the bus.
using DeviceList = Result<std::vector<std::shared_ptr<Device>>>;

class Backend {
public:
    virtual ~Backend() = default;
    virtual DeviceList devices() = 0;
};

// The libusb-1.0 backend, created once per process on first use (the library's context
// is one per process).
std::shared_ptr<Backend> libusbBackend();

} // namespace vorn::link::usb
