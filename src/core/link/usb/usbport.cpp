#include "core/link/usb/usbport.h"

#include "core/diag.h"
#include "core/instrument/families.h"
#include "core/link/waits.h"

#include <algorithm>
#include <cstdio>

namespace vorn::link::usb {
namespace {

using instrument::kFamilyDrainChunk;
using instrument::kFamilyReadTransfer;

// At least `wanted` and at least kFamilyReadTransfer, rounded up to whole packets.
std::size_t transferSize(std::size_t wanted, std::size_t packet)
{
    const std::size_t size = std::max(wanted, kFamilyReadTransfer);
    return packet == 0 ? size : (size + packet - 1) / packet * packet;
}

std::string fallbackName(const usb::DeviceInfo& info)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "USB %04x:%04x", info.vid, info.pid);
    return buf;
}

} // namespace

namespace detail {

DEVInfo::DEVInfo(std::uint16_t vid, std::uint16_t pid, std::uint8_t addr, std::string devname, std::string serial,
                 bool needsDriver)
    : vid_(vid),
      pid_(pid),
      addr_(addr),
      devname_(std::move(devname)),
      serial_(std::move(serial)),
      needs_driver_(needsDriver)
{
}

bool DEVInfo::operator()(const usb::DeviceInfo& dev) const
{
    return dev.vid == vid_ && dev.pid == pid_ && (addr_ == 0 || dev.address == addr_);
}

std::vector<DEVInfo> USBUtils::scan(usb::Backend& bus, const Matcher& match)
{
    std::vector<DEVInfo> found;
    if (!match)
        return found;
    for (const auto& dev : bus.devices().value)
        if (match(dev->info()))
            found.push_back(recordOf(*dev));
    return found;
}

DEVInfo USBUtils::recordOf(usb::Device& dev)
{
    const auto info = dev.info();
    const auto strings = dev.strings();
    return DEVInfo(info.vid, info.pid, info.address, strings.value.product.value_or(fallbackName(info)),
                   strings.value.serial.value_or(std::string()), strings.why == Failure::NeedsDriver);
}

Result<std::shared_ptr<usb::Device>> USBUtils::find(usb::Backend& bus, const DEVInfo& record)
{
    auto list = bus.devices();
    if (!list)
        return list.why;
    for (auto& dev : list.value) {
        if (!record(dev->info()))
            continue;
        if (record.serial().empty() || dev->strings().value.serial == record.serial())
            return std::move(dev);
    }
    return std::shared_ptr<usb::Device>();
}

} // namespace detail

namespace {
constexpr IPort::Words kUsbWords{"there is no device", "you have exception in usb writting",
                                 "you have exception in usb reading"};
} // namespace

USBPort::USBPort(const Matchers& matchFuncList, std::shared_ptr<usb::Backend> bus)
    : IPort(kUsbWords),
      bus_(std::move(bus))
{
    for (const auto& match : matchFuncList) {
        auto found = detail::USBUtils::scan(*bus_, match);
        devs_info_.insert(devs_info_.end(), found.begin(), found.end());
    }
}

USBPort::USBPort(detail::DEVInfo device, std::shared_ptr<usb::Backend> bus)
    : IPort(kUsbWords),
      bus_(std::move(bus)),
      devs_info_{std::move(device)}
{
}

USBPort::~USBPort() { close(); }

std::vector<std::string> USBPort::connections() const { return devnamesOf(devs_info_); }

Status USBPort::_open(std::size_t idx)
{
    auto found = detail::USBUtils::find(*bus_, devs_info_[idx]);
    release();
    if (!found) {
        diag::say("cannot open device");
        return found.why;
    }
    device_ = std::move(found.value);
    if (!device_)
        return {Failure::DeviceNotFound};
    if (devs_info_[idx].needsDriver()) {
        if (const auto l = link(); !l) {
            release();
            return l.why;
        }
    }
    return {};
}

Result<usb::Link*> USBPort::link()
{
    if (!link_) {
        const auto pipes = usb::familyPipes(device_->interfaces());
        if (!pipes)
            return Failure::Failed;
        auto opened = device_->open(*pipes);
        if (!opened)
            return opened.why;
        link_ = std::move(opened.value);
    }
    return link_.get();
}

void USBPort::release()
{
    link_.reset(); // the interface and handle go before the device they belong to
    device_.reset();
    surplus_.clear();
}

void USBPort::_close()
{
    diag::say("clear read buffer");
    if (!surplus_.empty())
        diag::say("clear read buffer", surplus_.left());
    if (const auto l = link()) {
        std::string chunk;
        for (;;) {
            const auto got = l.value->readAppend(chunk, kFamilyDrainChunk, waits::kUsbDrain, cancel_);
            if (!got)
                break;
            diag::say("clear read buffer", got.value);
            if (got.value == 0)
                break;
            chunk.clear();
        }
    }
    release();
}

WriteResult USBPort::_write(std::string_view data)
{
    const auto l = link();
    if (!l)
        return l.why;
    const Status reset = l.value->reset();
    return reset ? l.value->write(data, waits::kUsbTransfer, cancel_) : WriteResult(reset.why);
}

Status USBPort::_readAppend(std::string& into, std::size_t bufferSize)
{
    if (!surplus_.empty()) {
        surplus_.handOut(into, bufferSize);
        return {};
    }
    const auto l = link();
    if (!l)
        return l.why;
    const std::size_t size = transferSize(bufferSize, l.value->inPacketSize());
    if (size == bufferSize) // straight into the caller's buffer
        return statusOf(l.value->readAppend(into, size, replyWait(waits::kUsbTransfer), cancel_));
    std::string& transfer = surplus_.refill();
    const auto got = l.value->readAppend(transfer, size, replyWait(waits::kUsbTransfer), cancel_);
    if (got) {
        surplus_.serve(0, transfer.size());
        surplus_.handOut(into, bufferSize);
    }
    return statusOf(got);
}

bool USBPort::isclosed() const { return !device_; }

} // namespace vorn::link::usb
