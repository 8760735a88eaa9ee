#pragma once
// The port for a USB instrument of the two families: the bus is scanned when the port is
// made, open finds the chosen device again by vendor id, product id and bus address, and
// transfers go to endpoint 0x01 and come from endpoint 0x81.
//
// Blocking: every call blocks its caller; a transfer waits at most waits::kUsbTransfer,
// the drain in close at most waits::kUsbDrain per transfer (20 ms).
// Failure: a failed reset, write or read writes its line, closes the port (draining
// first) and returns (false, 0) or (false, empty) with its reason; the device list
// survives, so open can be called again while the instrument keeps its bus address.

#include "core/link/iport.h"
#include "core/link/pending.h"
#include "core/link/usb/usb_backend.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn::link::usb {

// Picks devices out of the bus listing. An empty function matches nothing.
using Matcher = std::function<bool(const usb::DeviceInfo&)>;
using Matchers = std::vector<Matcher>;

namespace detail {

// One device found by a scan; applied to a device it recognises that very device again
// (vendor id, product id and bus address; the bus number is not compared). A record of
// address 0, as a resource string names a device, takes the device at any address.
class DEVInfo {
public:
    // serial: the serial number read at the scan, or the one a resource string names;
    // a device is found again only with that number. needsDriver: the system holds the
    // device with a driver the library cannot use (Windows without WinUSB).
    DEVInfo(std::uint16_t vid, std::uint16_t pid, std::uint8_t addr, std::string devname, std::string serial = {},
            bool needsDriver = false);
    bool operator()(const usb::DeviceInfo& dev) const;
    std::uint16_t vid() const { return vid_; }
    std::uint16_t pid() const { return pid_; }
    std::uint8_t addr() const { return addr_; }
    // The product string, or "USB vvvv:pppp" (hex ids) when the device gives none.
    const std::string& devname() const { return devname_; }
    const std::string& serial() const { return serial_; } // empty: none known
    bool needsDriver() const { return needs_driver_; }

private:
    std::uint16_t vid_;
    std::uint16_t pid_;
    std::uint8_t addr_;
    std::string devname_;
    std::string serial_;
    bool needs_driver_;
};

// Stateless look-ups on the bus they are given.
struct USBUtils {
    // One record per matching device, in the library's order; empty when the library
    // fails or the matcher is empty.
    static std::vector<DEVInfo> scan(usb::Backend& bus, const Matcher& match);
    // The record of one listed device: its ids, address, strings (read now) and whether
    // it needs another driver.
    static DEVInfo recordOf(usb::Device& dev);

    // The first device in the library's order that the record recognises, with the
    // record's serial number when it has one; null when there is none. Fails when the
    // library fails while listing.
    static Result<std::shared_ptr<usb::Device>> find(usb::Backend& bus, const DEVInfo& record);
};

} // namespace detail

class USBPort final : public IPort {
public:
    // Scans the bus once per matcher, in the given order, and concatenates the results.
    // The port keeps the bus (never null) and finds its devices there when it opens.
    explicit USBPort(const Matchers& matchFuncList, std::shared_ptr<usb::Backend> bus = usb::libusbBackend());
    // The one device a scan or a resource string found on that bus, without scanning again.
    USBPort(detail::DEVInfo device, std::shared_ptr<usb::Backend> bus);
    ~USBPort() override;
    USBPort(const USBPort&) = delete;
    USBPort& operator=(const USBPort&) = delete;

    std::vector<std::string> connections() const override;
    bool isclosed() const override;

private:
    // Finds the record's device again and holds it (a device held before is released
    // without draining, even when nothing is found). Transfers nothing: the handle and
    // the interface are acquired by the first transfer, except for a device the scan
    // found needing another driver, which is opened now so that the reason shows at once.
    // "cannot open device" when the library fails while searching.
    Status _open(std::size_t idx) override;
    // Writes "clear read buffer", discards what an earlier transfer brought beyond what
    // was asked for (one "clear read buffer" <count> line when there was any), drains
    // endpoint 0x81 in transfers of up to 1024 bytes (one such line each), then releases
    // the device.
    void _close() override;
    // Resets the device before every write.
    WriteResult _write(std::string_view data) override;
    // A device sends whole packets, and a transfer smaller than the packet it sends fails
    // (overflow). So a read never asks the device for less than 32 KiB in whole packets;
    // what the caller did not ask for is kept and serves the next reads first.
    Status _readAppend(std::string& into, std::size_t bufferSize) override;

    // The open link of the device held, acquired at the first transfer; fails as
    // usb::Device::open does.
    Result<usb::Link*> link();
    void release();

    std::shared_ptr<usb::Backend> bus_;
    std::vector<detail::DEVInfo> devs_info_;
    std::shared_ptr<usb::Device> device_;
    std::unique_ptr<usb::Link> link_;
    PendingBytes surplus_; // of the last transfer, beyond what was asked for
};

} // namespace vorn::link::usb
