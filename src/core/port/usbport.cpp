#include "core/port/usbport.h"

#include "core/diag.h"
#include "core/port/waits.h"

#include <cstdio>

namespace vorn {
namespace {

constexpr std::uint8_t kOutEndpoint = 0x01;
constexpr std::uint8_t kInEndpoint = 0x81;
constexpr std::size_t kDrainChunk = 1024;

std::string fallbackName(const usb::DeviceInfo& info)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "USB %04x:%04x", info.vid, info.pid);
    return buf;
}

} // namespace

namespace detail {

DEVInfo::DEVInfo(std::uint16_t vid, std::uint16_t pid, std::uint8_t addr, std::string devname)
    : vid_(vid), pid_(pid), addr_(addr), devname_(std::move(devname))
{
}

bool DEVInfo::operator()(const usb::DeviceInfo& dev) const
{
    return dev.vid == vid_ && dev.pid == pid_ && dev.address == addr_;
}

std::vector<DEVInfo> USBUtils::scan(const Matcher& match)
{
    std::vector<DEVInfo> found;
    if (!match)
        return found;
    for (const auto& dev : usb::backend()->devices().devices) {
        const auto info = dev->info();
        if (match(info))
            found.emplace_back(info.vid, info.pid, info.address,
                               dev->product().value_or(fallbackName(info)));
    }
    return found;
}

USBUtils::Found USBUtils::find(const Matcher& match)
{
    auto list = usb::backend()->devices();
    Found result{list.ok, nullptr};
    if (!match)
        return result;
    for (auto& dev : list.devices) {
        if (match(dev->info())) {
            result.device = std::move(dev);
            break;
        }
    }
    return result;
}

} // namespace detail

USBPort::USBPort(const Matchers& matchFuncList)
{
    for (const auto& match : matchFuncList) {
        auto found = detail::USBUtils::scan(match);
        devs_info_.insert(devs_info_.end(), found.begin(), found.end());
    }
}

USBPort::~USBPort() { close(); }

std::vector<std::string> USBPort::connections() const { return devnamesOf(devs_info_); }

bool USBPort::open(int idx)
{
    if (idx < 0 || static_cast<std::size_t>(idx) >= devs_info_.size())
        return false;
    auto found = detail::USBUtils::find(devs_info_[static_cast<std::size_t>(idx)]);
    release();
    if (!found.ok) {
        diag::say("cannot open device");
        return false;
    }
    device_ = std::move(found.device);
    return device_ != nullptr;
}

usb::Link* USBPort::link()
{
    if (!link_ && device_)
        link_ = device_->open();
    return link_.get();
}

void USBPort::release()
{
    link_.reset(); // the interface and handle go before the device they belong to
    device_.reset();
}

void USBPort::close()
{
    if (!device_)
        return;
    diag::say("clear read buffer");
    if (auto* l = link()) {
        while (auto chunk = l->read(kInEndpoint, kDrainChunk, waits::kUsbDrain)) {
            diag::say("clear read buffer", chunk->size());
            if (chunk->empty())
                break;
        }
    }
    release();
}

WriteResult USBPort::write(std::string_view data)
{
    if (!device_) {
        diag::say("there is no device");
        return {false, 0};
    }
    auto* l = link();
    std::optional<std::size_t> sent;
    if (l && l->reset())
        sent = l->write(kOutEndpoint, data, waits::kUsbTransfer);
    if (!sent) {
        diag::say("you have exception in usb writting");
        close();
        return {false, 0};
    }
    return {true, *sent};
}

ReadResult USBPort::read(std::size_t bufferSize)
{
    if (!device_) {
        diag::say("there is no device");
        return {false, {}};
    }
    auto* l = link();
    auto data = l ? l->read(kInEndpoint, bufferSize, waits::kUsbTransfer) : std::nullopt;
    if (!data) {
        diag::say("you have exception in usb reading");
        close();
        return {false, {}};
    }
    return {true, std::move(*data)};
}

bool USBPort::isclosed() const { return !device_; }

} // namespace vorn
