/*
 * Offers the USB devices accepted by a list of matchers as a port. The constructor scans the bus
 * once and keeps identities, not devices; open looks the chosen one up again, and the link to it
 * is opened by the first transfer. Reads ask for large whole-packet transfers and keep what the
 * caller did not want in surplus_, which later reads use up first. A failed transfer closes the
 * port.
 */
#include "core/port/usbport.h"

#include "core/diag.h"
#include "core/port/waits.h"

#include <algorithm>
#include <cstdio>

namespace vorn {
namespace {

// Whole packets of either family (512 and 64 bytes).
constexpr std::size_t kDrainChunk = 1024;
// The smallest IN transfer asked for: a whole number of packets of either family, large
// enough that a block arrives in few transfers.
constexpr std::size_t kReadTransfer = 32768;

// At least `wanted` and at least kReadTransfer, rounded up to whole packets.
std::size_t transferSize(std::size_t wanted, std::size_t packet)
{
    // An IN transfer should end on a packet boundary, since a device may send a full packet where
    // less room is left, which is an overflow. With packets of 512, 40000 wanted becomes 79
    // packets, 40448 bytes; 100 wanted becomes 32768. A packet size of 0 skips the rounding and
    // the division.
    const std::size_t size = std::max(wanted, kReadTransfer);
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

DEVInfo::DEVInfo(std::uint16_t vid, std::uint16_t pid, std::uint8_t addr, std::string devname)
    : vid_(vid),
      pid_(pid),
      addr_(addr),
      devname_(std::move(devname))
{
}

// Makes an entry usable as the matcher that open hands to find. The address tells two devices of
// the same model apart; a device that has since been given another address no longer matches.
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
            found.emplace_back(info.vid, info.pid, info.address, dev->product().value_or(fallbackName(info)));
    }
    return found;
}

USBUtils::Found USBUtils::find(const Matcher& match)
{
    auto list = usb::backend()->devices();
    // ok tells whether the bus could be listed, so a null device with ok set means that nothing
    // matched.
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
    // Entries follow the order of the matchers, and the index given to open counts through the
    // joined list.
    for (const auto& match : matchFuncList) {
        auto found = detail::USBUtils::scan(match);
        devs_info_.insert(devs_info_.end(), found.begin(), found.end());
    }
}

USBPort::~USBPort() { close(); }

std::vector<std::string> USBPort::connections() const { return devnamesOf(devs_info_); }

Status USBPort::open(int idx)
{
    if (idx < 0 || static_cast<std::size_t>(idx) >= devs_info_.size())
        return {Failure::DeviceNotFound};
    // The bus is listed afresh, as the device may have gone since the scan. A device held from an
    // earlier open is let go even if this search fails.
    auto found = detail::USBUtils::find(devs_info_[static_cast<std::size_t>(idx)]);
    release();
    if (!found.ok) {
        diag::say("cannot open device");
        return {Failure::Failed};
    }
    device_ = std::move(found.device);
    return {device_ ? Failure::None : Failure::DeviceNotFound};
}

usb::Link* USBPort::link(Failure& why)
{
    // Opens the link on first use and reuses it afterwards. A reason such as a busy interface
    // therefore shows up at the first transfer, not in open.
    why = Failure::None;
    if (!link_ && device_)
        link_ = device_->open(why);
    return link_.get();
}

void USBPort::release()
{
    link_.reset(); // the interface and handle go before the device they belong to
    device_.reset();
    surplus_.clear();
    surplus_pos_ = 0;
}

void USBPort::close()
{
    if (!device_)
        return;
    diag::say("clear read buffer");
    if (surplus_pos_ < surplus_.size())
        diag::say("clear read buffer", surplus_.size() - surplus_pos_);
    Failure why;
    // Reads away what the device still has to send, opening a link for it if no transfer has done
    // so. The loop ends at a failed read, such as a time-out, or at an empty one.
    if (auto* l = link(why)) {
        std::string chunk;
        for (;;) {
            const auto got = l->readAppend(chunk, kDrainChunk, waits::kUsbDrain);
            if (!got.ok)
                break;
            diag::say("clear read buffer", got.value);
            if (got.value == 0)
                break;
            chunk.clear();
        }
    }
    release();
}

WriteResult USBPort::write(std::string_view data)
{
    if (!device_) {
        diag::say("there is no device");
        return failed<std::size_t>(Failure::NotOpen);
    }
    Failure why;
    auto* l = link(why);
    // Starts as a failure carrying link's reason, which stands if there is no link. Otherwise the
    // data is written only after reset has succeeded.
    WriteResult sent = failed<std::size_t>(why);
    if (l) {
        const Status reset = l->reset();
        sent = reset ? l->write(data, waits::kUsbTransfer) : failed<std::size_t>(reset.why);
    }
    if (!sent.ok) {
        diag::say("you have exception in usb writting");
        close();
    }
    return sent;
}

Status USBPort::readAppend(std::string& into, std::size_t bufferSize)
{
    if (!device_) {
        diag::say("there is no device");
        return {Failure::NotOpen};
    }
    // Bytes left from an earlier transfer come first and without touching the bus. The call may
    // then give fewer than bufferSize, as it does not go on to fill the rest.
    if (surplus_pos_ < surplus_.size()) {
        const std::size_t n = std::min(bufferSize, surplus_.size() - surplus_pos_);
        into.append(surplus_, surplus_pos_, n);
        surplus_pos_ += n;
        return {};
    }
    Failure why;
    auto* l = link(why);
    Result<std::size_t> got = failed<std::size_t>(why);
    if (l) {
        const std::size_t size = transferSize(bufferSize, l->inPacketSize());
        if (size == bufferSize) {
            got = l->readAppend(into, size, waits::kUsbTransfer); // straight into the caller's buffer
        } else {
            // The surplus is used up at this point, and readAppend adds to the string, so it must
            // be emptied first.
            surplus_.clear();
            surplus_pos_ = 0;
            got = l->readAppend(surplus_, size, waits::kUsbTransfer);
            if (got.ok) {
                // For a request of 1000 with 5000 bytes received, the first 1000 go to the caller
                // and surplus_pos_ marks where the other 4000 begin.
                surplus_pos_ = std::min(bufferSize, surplus_.size());
                into.append(surplus_, 0, surplus_pos_);
            }
        }
    }
    if (!got.ok) {
        diag::say("you have exception in usb reading");
        close();
    }
    return statusOf(got);
}

bool USBPort::isclosed() const { return !device_; }

} // namespace vorn
