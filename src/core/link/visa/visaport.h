#pragma once
// The port for a USB instrument reached through the system's VISA library (visa.h): its
// resource string opened with viOpen, commands written with viWrite, replies read with
// viRead, the session closed with viClose.
//
// Blocking: every call waits at most waits::kUsbTransfer, VISA's time-out for the session.
// A cancel is seen before every call: VISA has no way to end one under way.
// Failure: a failed write or read writes its line and closes the session.

#include "core/link/iport.h"
#include "core/link/visa/visa.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vorn::link::visa {

class VisaPort final : public IPort {
public:
    // name: as the device list shows it. Touches nothing; the port starts closed.
    VisaPort(std::shared_ptr<const visa::Library> library, std::string resource, std::string name);
    ~VisaPort() override;
    VisaPort(const VisaPort&) = delete;
    VisaPort& operator=(const VisaPort&) = delete;

    std::vector<std::string> connections() const override;
    bool isclosed() const override;
    // viRead tells the message's end (VI_SUCCESS) from a full buffer.
    bool marksMessageEnds() const override { return true; }
    bool atMessageEnd() const override { return vi_ != 0 && ended_; }

private:
    // The default resource manager, then viOpen and the time-out; "cannot open device" when
    // either fails. DeviceNotFound when the library does not know the resource, Busy when
    // another program holds it.
    Status _open(std::size_t idx) override;
    void _close() override { release(); }
    WriteResult _write(std::string_view data) override;
    // One viRead of at most bufferSize bytes (1 MiB at most), within the time-out
    // (waits::kUsbTransfer, or a shorter reply wait while one is set).
    Status _readAppend(std::string& into, std::size_t bufferSize) override;
    // Closes the session and the resource manager, whichever is open.
    void release();

    std::shared_ptr<const visa::Library> library_;
    std::string resource_;
    std::string name_;
    visa::ViSession rm_ = 0;
    visa::ViSession vi_ = 0;
    bool ended_ = false;
    std::chrono::milliseconds timeout_{0}; // VI_ATTR_TMO_VALUE as set
};

} // namespace vorn::link::visa
