#include "core/link/usb/usbtmcport.h"

#include "core/diag.h"
#include "core/link/usb/usbtmc.h"
#include "core/link/waits.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vorn::link::usb {
namespace {

// The data one DEV_DEP_MSG_IN is asked to carry, and one DEV_DEP_MSG_OUT carries at most.
constexpr std::uint32_t kMostIn = 1u << 20;
constexpr std::size_t kMostOut = 1u << 20;
// Class requests to an interface and to an endpoint, with an IN data stage.
constexpr std::uint8_t kToInterface = 0xa1, kToEndpoint = 0xa2;
constexpr std::uint16_t kCapabilitiesLength = 0x18;
// The instrument may keep its abort pending for a while; the host asks again this often.
constexpr int kAbortChecks = 10;
constexpr auto kAbortPause = std::chrono::milliseconds(10);
// A device answering every request with no data would make a read go on for ever.
constexpr int kMostEmptyTransfers = 64;

std::size_t wholePackets(std::size_t bytes, std::size_t packet)
{
    if (packet == 0)
        packet = 512;
    return (bytes + packet - 1) / packet * packet;
}

Status tmcError(std::string how) { return {Failure::UsbtmcError, {}, std::move(how)}; }

} // namespace

UsbtmcPort::UsbtmcPort(detail::DEVInfo device, std::uint8_t interface, std::shared_ptr<usb::Backend> bus)
    : IPort({"there is no device", "you have exception in usb writting", "you have exception in usb reading"}),
      bus_(std::move(bus)),
      record_(std::move(device)),
      interface_(interface)
{
}

UsbtmcPort::~UsbtmcPort() { close(); }

std::vector<std::string> UsbtmcPort::connections() const { return {record_.devname()}; }

Status UsbtmcPort::_open(std::size_t)
{
    release();
    auto found = detail::USBUtils::find(*bus_, record_);
    if (!found) {
        diag::say("cannot open device");
        return found.why;
    }
    if (!found.value)
        return {Failure::DeviceNotFound};
    const auto pipes = usb::bulkPipes(found.value->interfaces(), interface_);
    if (!pipes)
        return tmcError("interface " + std::to_string(interface_) + " has no bulk OUT and bulk IN endpoints");
    auto opened = found.value->open(*pipes);
    if (!opened)
        return opened.why;
    const auto caps = opened.value->controlIn(kToInterface, usbtmc::kGetCapabilities, 0, interface_,
                                              kCapabilitiesLength, waits::kUsbControl);
    if (!caps)
        return caps.why == Failure::Stalled ? tmcError("it refused GET_CAPABILITIES") : Status(caps.why);
    if (!usbtmc::isCapabilities(caps.value))
        return tmcError("its GET_CAPABILITIES reply is not the class's");
    device_ = std::move(found.value);
    link_ = std::move(opened.value);
    pipes_ = *pipes;
    return {};
}

void UsbtmcPort::release()
{
    link_.reset(); // the interface and handle go before the device they belong to
    device_.reset();
    midMessage_ = false;
    in_.clear();
}

void UsbtmcPort::_close()
{
    if (midMessage_)
        abortBulkIn();
    release();
}

void UsbtmcPort::abortBulkIn()
{
    midMessage_ = false;
    const auto started =
        link_->controlIn(kToEndpoint, usbtmc::kInitiateAbortBulkIn, tag_, pipes_.in.address, 2, waits::kUsbControl);
    if (started && !started.value.empty() && static_cast<std::uint8_t>(started.value[0]) == usbtmc::kStatusSuccess) {
        for (int check = 0; check < kAbortChecks; ++check) {
            // The instrument ends what it was sending with a short packet; what it sends is at
            // most the rest of one transfer, so one that goes on sending cannot hold the drain.
            const std::size_t asked = wholePackets(4096, pipes_.in.packet);
            std::string drained;
            for (std::size_t taken = 0; taken <= usbtmc::kHeader + kMostIn + 3; taken += asked) {
                drained.clear();
                const auto got = link_->readAppend(drained, asked, waits::kUsbDrain, nullptr);
                if (!got || got.value < asked)
                    break;
            }
            const auto status = link_->controlIn(kToEndpoint, usbtmc::kCheckAbortBulkInStatus, 0, pipes_.in.address, 8,
                                                 waits::kUsbControl);
            if (!status || status.value.empty() || static_cast<std::uint8_t>(status.value[0]) != usbtmc::kStatusPending)
                break;
            std::this_thread::sleep_for(kAbortPause);
        }
    }
    link_->clearHalt(pipes_.in.address);
}

void UsbtmcPort::recover(Failure why, std::uint8_t endpoint)
{
    if (why == Failure::Unplugged)
        return;
    if (endpoint == pipes_.in.address)
        abortBulkIn();
    else
        link_->clearHalt(endpoint);
}

WriteResult UsbtmcPort::_write(std::string_view data)
{
    if (midMessage_)
        abortBulkIn(); // the rest of a reply nobody reads would answer the next request
    in_.clear();
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(kMostOut, data.size() - at);
        tag_ = usbtmc::nextTag(tag_);
        const auto sent = link_->write(usbtmc::devDepMsgOut(tag_, data.substr(at, n), at + n == data.size()),
                                       waits::kUsbTransfer, cancel_);
        if (!sent) {
            recover(sent.why, pipes_.out.address);
            return sent;
        }
        at += n;
    } while (at < data.size());
    return data.size();
}

Status UsbtmcPort::exchange()
{
    tag_ = usbtmc::nextTag(tag_);
    midMessage_ = true;
    const auto asked = link_->write(usbtmc::requestDevDepMsgIn(tag_, kMostIn), waits::kUsbTransfer, cancel_);
    if (!asked) {
        if (asked.why != Failure::Unplugged)
            link_->clearHalt(pipes_.out.address);
        return asked.why;
    }
    std::string& transfer = in_.refill();
    // Room for the header, the data and its alignment, in whole packets: the transfer
    // ends with the instrument's short packet.
    const auto got = link_->readAppend(transfer, wholePackets(usbtmc::kHeader + kMostIn + 3, pipes_.in.packet),
                                       replyWait(waits::kUsbTransfer), cancel_);
    if (!got)
        return got.why;
    const auto header = usbtmc::readMsgIn(transfer, tag_, kMostIn);
    if (!header)
        return tmcError("a reply header that does not answer the request (MsgID, bTag or TransferSize)");
    const std::size_t end = usbtmc::kHeader + header->size;
    if (transfer.size() < end)
        return tmcError("its TransferSize says " + std::to_string(header->size) + " bytes, "
                        + std::to_string(transfer.size() - usbtmc::kHeader) + " came");
    if (transfer.size() > end + 3)
        return tmcError("more bytes came than its TransferSize says");
    in_.serve(usbtmc::kHeader, end);
    midMessage_ = !header->eom;
    return {};
}

Status UsbtmcPort::_readAppend(std::string& into, std::size_t bufferSize)
{
    for (int empty = 0; in_.empty(); ++empty) {
        Status got = empty < kMostEmptyTransfers ? exchange() : tmcError("it sends transfers without data");
        if (!got) {
            recover(got.why, pipes_.in.address);
            return got;
        }
    }
    in_.handOut(into, bufferSize);
    return {};
}

bool UsbtmcPort::isclosed() const { return !link_; }

} // namespace vorn::link::usb
