#pragma once
// The port for a USBTMC instrument of any maker: one interface of class 0xFE subclass 3,
// whatever its ids, with the bulk endpoints its descriptor names. Commands go out in
// DEV_DEP_MSG_OUT transfers; each read asks for a DEV_DEP_MSG_IN transfer and takes its
// data, so the block reader sees the same bytes as over the families' raw endpoints.
//
// Blocking: every transfer waits at most waits::kUsbTransfer, every control request at
// most waits::kUsbControl.
// Failure: a failed write or read writes its line, puts the instrument right (the abort
// sequence of the Bulk-IN transfer it was sending, and clear halt) so that the next link
// works, and closes the port. A cancel ends the pending transfer at once and does the same.

#include "core/link/iport.h"
#include "core/link/pending.h"
#include "core/link/usb/usb_backend.h"
#include "core/link/usb/usbport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::link::usb {

class UsbtmcPort final : public IPort {
public:
    // The instrument as a scan or a resource string names it, its USBTMC interface, and the
    // bus to find it on (kept; never null). Touches no device; the port starts closed.
    UsbtmcPort(detail::DEVInfo device, std::uint8_t interface, std::shared_ptr<usb::Backend> bus);
    ~UsbtmcPort() override;
    UsbtmcPort(const UsbtmcPort&) = delete;
    UsbtmcPort& operator=(const UsbtmcPort&) = delete;

    // One record: the device's name.
    std::vector<std::string> connections() const override;
    bool isclosed() const override;
    bool marksMessageEnds() const override { return true; }
    bool atMessageEnd() const override { return link_ && !midMessage_ && in_.empty(); }

private:
    // Finds the device, claims the interface (the kernel's driver detached) and asks
    // GET_CAPABILITIES. Fails as the USB library does, or UsbtmcError for an interface
    // without bulk endpoints or a capabilities reply that is not the class's.
    Status _open(std::size_t idx) override;
    // Aborts a reply not read to its end, then releases the interface and the device.
    void _close() override;
    // DEV_DEP_MSG_OUT transfers of at most 1 MiB each, EOM on the last. A failed one has
    // its endpoint's halt cleared.
    WriteResult _write(std::string_view data) override;
    // What the last DEV_DEP_MSG_IN brought and was not taken yet, else one more exchange.
    // A failed one is aborted.
    Status _readAppend(std::string& into, std::size_t bufferSize) override;
    // A failed transfer has been recovered from already: the link is released.
    void _drop() override { release(); }
    Status exchange();
    void abortBulkIn();
    void recover(Failure why, std::uint8_t endpoint);
    void release();

    std::shared_ptr<usb::Backend> bus_;
    detail::DEVInfo record_;
    std::uint8_t interface_;
    std::shared_ptr<usb::Device> device_;
    std::unique_ptr<usb::Link> link_;
    usb::Pipes pipes_;
    std::uint8_t tag_ = 0;
    bool midMessage_ = false; // a transfer without EOM came last: the instrument holds more
    PendingBytes in_;         // the last DEV_DEP_MSG_IN transfer, header included
};

} // namespace vorn::link::usb
