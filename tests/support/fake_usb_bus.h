#pragma once
// A fake USB bus behind the link's USB seam, for tests. Hand it to the ports, the device
// list or the window in the place of libusb's; they then list, open and transfer through
// it exactly as through libusb.
//
// IN transfers take bytes from a queue of segments: one transfer never crosses a segment
// boundary and takes at most what it asks for, so queueIn("#15HELLO") then queueIn("\n")
// makes the LF arrive in a later transfer. An IN transfer with nothing queued fails at
// once, as a time-out would. The IN endpoint has 512-byte packets; control requests stall.
// Single-threaded, like the link.

#include "core/link/usb/usb_backend.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

class FakeUsbBus final : public vorn::link::usb::Backend {
public:
    using Id = int;
    // Answer to the bytes of one OUT transfer; what it returns is queued as one segment.
    using Responder = std::function<std::string(std::string_view written)>;

    // Plugs in a device; product nullopt: it has no readable product string.
    Id addDevice(std::uint16_t vid, std::uint16_t pid, std::uint8_t bus, std::uint8_t address,
                 std::optional<std::string> product);
    // Unplugs the device: no longer listed, and every reset and transfer on it fails.
    void unplug(Id id);
    // Plugs it in again under another address (links opened before stay dead).
    void replug(Id id, std::uint8_t address);
    void queueIn(Id id, std::string bytes);
    void setResponder(Id id, Responder responder);
    // Makes opening the device fail as the system would: AccessDenied (no permission on
    // the node), Busy (another program holds the interface), NeedsDriver (Windows without
    // WinUSB). Reading its strings opens it too and fails the same way.
    void failOpen(Id id, Failure why);
    void setSerial(Id id, std::string serial);
    // In place of the families' one vendor-specific interface with bulk endpoints 0x01
    // and 0x81.
    void setInterfaces(Id id, std::vector<vorn::link::usb::Interface> interfaces);
    // Makes listing the bus fail, as when the USB library cannot work.
    void failListing(bool fail) { fail_listing_ = fail; }

    std::string written(Id id) const;   // every byte written to endpoint 0x01
    int resets(Id id) const;            // USB port resets
    int linksOpened(Id id) const;       // handles opened with the interface claimed
    int linksHeld(Id id) const;         // those not released yet
    std::size_t pendingIn(Id id) const; // queued IN bytes

    // A transfer as the link asked for it, in order: its direction, size and time limit.
    struct Asked {
        bool in = false;
        std::size_t bytes = 0;
        std::chrono::milliseconds timeout{0};
    };
    std::vector<Asked> asked(Id id) const;

    vorn::link::usb::DeviceList devices() override;

    struct State; // one device; shared with the device and link objects handed out

private:
    std::map<Id, std::shared_ptr<State>> devices_;
    bool fail_listing_ = false;
};

} // namespace vorn::test
