#include "core/link/visa/visaport.h"

#include "core/diag.h"
#include "core/failure_text.h"
#include "core/link/receiveappend.h"
#include "core/link/waits.h"

#include <algorithm>

namespace vorn::link::visa {
namespace {

constexpr std::size_t kMostRead = 1u << 20;

Failure failureOf(visa::ViStatus status)
{
    switch (status) {
    case visa::kErrorTimeout:
        return Failure::TransferTimedOut;
    case visa::kErrorResourceNotFound:
        return Failure::DeviceNotFound;
    case visa::kErrorResourceBusy:
        return Failure::Busy;
    case visa::kErrorConnectionLost:
        return Failure::Unplugged;
    default:
        return Failure::Failed;
    }
}

} // namespace

VisaPort::VisaPort(std::shared_ptr<const visa::Library> library, std::string resource, std::string name)
    : IPort({"there is no device", "you have exception in usb writting", "you have exception in usb reading"}),
      library_(std::move(library)),
      resource_(std::move(resource)),
      name_(std::move(name))
{
}

VisaPort::~VisaPort() { release(); }

std::vector<std::string> VisaPort::connections() const { return {name_}; }

Status VisaPort::_open(std::size_t)
{
    release();
    const visa::Calls& vi = library_->calls();
    if (const auto status = vi.openDefaultRM(&rm_); status < visa::kSuccess) {
        diag::say("cannot open device");
        return {failureOf(status)};
    }
    const auto ms = static_cast<std::uint32_t>(waits::kUsbTransfer.count());
    visa::ViStatus status = vi.open(rm_, resource_.c_str(), 0, ms, &vi_);
    if (status >= visa::kSuccess)
        status = vi.setAttribute(vi_, visa::kAttrTimeout, ms);
    if (status < visa::kSuccess) {
        diag::say("cannot open device");
        release();
        return {failureOf(status)};
    }
    timeout_ = waits::kUsbTransfer;
    return {};
}

void VisaPort::release()
{
    if (rm_ == 0)
        return;
    const visa::Calls& vi = library_->calls();
    if (vi_ != 0)
        vi.close(vi_);
    vi.close(rm_); // closes what the manager opened too
    vi_ = rm_ = 0;
}

WriteResult VisaPort::_write(std::string_view data)
{
    Failure why = Failure::None;
    for (std::size_t at = 0; at < data.size() && why == Failure::None;) {
        if (cancel_ && cancel_->requested()) {
            why = Failure::Cancelled;
            break;
        }
        std::uint32_t sent = 0;
        const auto n = static_cast<std::uint32_t>(std::min(data.size() - at, kMostRead));
        const auto status =
            library_->calls().write(vi_, reinterpret_cast<const unsigned char*>(data.data() + at), n, &sent);
        if (status < visa::kSuccess)
            why = failureOf(status);
        at += std::min<std::size_t>(sent, n);
    }
    if (why != Failure::None)
        return failed<std::size_t>(why);
    return data.size();
}

Status VisaPort::_readAppend(std::string& into, std::size_t bufferSize)
{
    Failure why = cancel_ && cancel_->requested() ? Failure::Cancelled : Failure::None;
    // A shorter wait for this reply (limitReplyWait) is VISA's time-out until lifted.
    if (const auto wait = replyWait(waits::kUsbTransfer); why == Failure::None && wait != timeout_) {
        const auto status =
            library_->calls().setAttribute(vi_, visa::kAttrTimeout, static_cast<std::uint32_t>(wait.count()));
        if (status < visa::kSuccess)
            why = failureOf(status);
        else
            timeout_ = wait;
    }
    if (why == Failure::None) {
        const auto got = receiveAppend(into, std::min(bufferSize, kMostRead), [&](char* room, std::size_t len) {
            std::uint32_t count = 0;
            const auto status = library_->calls().read(vi_, reinterpret_cast<unsigned char*>(room),
                                                       static_cast<std::uint32_t>(len), &count);
            if (status < visa::kSuccess)
                return Result<std::size_t>(failureOf(status));
            ended_ = status == visa::kSuccess;
            return Result<std::size_t>(std::min<std::size_t>(count, len));
        });
        why = got.why;
    }
    return {why, {}, why == Failure::TransferTimedOut ? secondsText(timeout_) : std::string()};
}

bool VisaPort::isclosed() const { return vi_ == 0; }

} // namespace vorn::link::visa
