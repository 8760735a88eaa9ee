#include "support/fake_usb_bus.h"

#include <algorithm>

namespace vorn::test {

struct FakeUsbBus::State {
    vorn::link::usb::DeviceInfo info;
    std::optional<std::string> product;
    std::optional<std::string> serial;
    std::vector<vorn::link::usb::Interface> interfaces{
        {0, 0, 0xff, 0x00, 0x00, {{0x01, vorn::link::usb::kBulk, 512}, {0x81, vorn::link::usb::kBulk, 512}}}};
    bool plugged = true;
    int generation = 0; // bumped by replug: links of an earlier plug-in stay dead
    std::deque<std::string> in;
    std::string written;
    int resets = 0;
    int linksOpened = 0;
    int linksHeld = 0;
    Responder responder;
    std::optional<Failure> openFailure;
    std::vector<FakeUsbBus::Asked> asked;
};

namespace {

using State = FakeUsbBus::State;

class FakeLink final : public vorn::link::usb::Link {
public:
    explicit FakeLink(std::shared_ptr<State> s) : s_(std::move(s)), generation_(s_->generation)
    {
        // linksOpened only grows, while linksHeld falls again in the destructor, so a link that
        // was never released leaves it above zero.
        ++s_->linksOpened;
        ++s_->linksHeld;
    }
    ~FakeLink() override { --s_->linksHeld; }
    // A copy would lower linksHeld when destroyed without having raised it.
    FakeLink(const FakeLink&) = delete;
    FakeLink& operator=(const FakeLink&) = delete;

    Status reset() override
    {
        if (!alive())
            return {Failure::Unplugged};
        ++s_->resets;
        return {};
    }

    Result<std::size_t> write(std::string_view data, std::chrono::milliseconds timeout,
                              const CancelFlag* cancel) override
    {
        // Recorded before the checks, so asked() also lists transfers that were cancelled or found
        // the device gone.
        s_->asked.push_back({false, data.size(), timeout});
        // Cancellation is tested first: a cancelled transfer on an unplugged device reports
        // Cancelled, not Unplugged.
        if (cancel && cancel->requested())
            return failed<std::size_t>(Failure::Cancelled);
        if (!alive())
            return failed<std::size_t>(Failure::Unplugged);
        s_->written += data;
        if (s_->responder)
            s_->in.push_back(s_->responder(data));
        return data.size();
    }

    Result<std::size_t> readAppend(std::string& into, std::size_t max, std::chrono::milliseconds timeout,
                                   const CancelFlag* cancel) override
    {
        s_->asked.push_back({true, max, timeout});
        if (cancel && cancel->requested())
            return failed<std::size_t>(Failure::Cancelled);
        // Empty segments, such as a responder's empty answer, are dropped here; otherwise they
        // would read as a successful transfer of zero bytes.
        while (alive() && !s_->in.empty() && s_->in.front().empty())
            s_->in.pop_front();
        if (!alive())
            return failed<std::size_t>(Failure::Unplugged);
        if (s_->in.empty())
            return failed<std::size_t>(Failure::TransferTimedOut);
        std::string& front = s_->in.front();
        // With "#15HELLO" in front and max 3, this read appends "#15" and leaves "HELLO" for the
        // next one, even if more segments wait behind it.
        const std::size_t n = std::min(max, front.size());
        into.append(front, 0, n);
        front.erase(0, n);
        return n;
    }

    std::size_t inPacketSize() const override { return 512; }

    Result<std::string> controlIn(std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, std::uint16_t,
                                  std::chrono::milliseconds) override
    {
        return Result<std::string>(alive() ? Failure::Stalled : Failure::Unplugged);
    }

    Status clearHalt(std::uint8_t) override { return {alive() ? Failure::None : Failure::Unplugged}; }

private:
    // A link opened at generation 0 stays dead once replug() makes it 1, although plugged is true
    // again.
    bool alive() const { return s_->plugged && s_->generation == generation_; }

    std::shared_ptr<State> s_;
    int generation_;
};

class FakeDevice final : public vorn::link::usb::Device {
public:
    explicit FakeDevice(std::shared_ptr<State> s) : s_(std::move(s)) {}
    vorn::link::usb::DeviceInfo info() const override { return s_->info; }
    std::vector<vorn::link::usb::Interface> interfaces() override { return s_->interfaces; }
    Result<vorn::link::usb::Strings> strings() override
    {
        if (const Failure why = openFailure(); why != Failure::None)
            return Result<vorn::link::usb::Strings>(why);
        return vorn::link::usb::Strings{s_->product, s_->serial};
    }
    Result<std::unique_ptr<vorn::link::usb::Link>> open(const vorn::link::usb::Pipes&) override
    {
        if (const Failure why = openFailure(); why != Failure::None)
            return why;
        return std::unique_ptr<vorn::link::usb::Link>(std::make_unique<FakeLink>(s_));
    }

private:
    Failure openFailure() const
    {
        return s_->openFailure ? *s_->openFailure : s_->plugged ? Failure::None : Failure::Unplugged;
    }

    std::shared_ptr<State> s_;
};

} // namespace

FakeUsbBus::Id FakeUsbBus::addDevice(std::uint16_t vid, std::uint16_t pid, std::uint8_t bus, std::uint8_t address,
                                     std::optional<std::string> product)
{
    // Entries are never erased, so the count is always an unused Id.
    const Id id = static_cast<Id>(devices_.size());
    auto s = std::make_shared<State>();
    s->info = {vid, pid, bus, address};
    s->product = std::move(product);
    devices_.emplace(id, std::move(s));
    return id;
}

// The State stays in the map, so its counters remain readable and replug() can revive it. An
// unknown Id makes at() throw.
void FakeUsbBus::unplug(Id id) { devices_.at(id)->plugged = false; }

// Queued bytes, counters and the written record carry over to the new plug-in.
void FakeUsbBus::replug(Id id, std::uint8_t address)
{
    auto& s = *devices_.at(id);
    s.plugged = true;
    ++s.generation;
    s.info.address = address;
}

void FakeUsbBus::queueIn(Id id, std::string bytes) { devices_.at(id)->in.push_back(std::move(bytes)); }

void FakeUsbBus::failOpen(Id id, Failure why) { devices_.at(id)->openFailure = why; }

void FakeUsbBus::setSerial(Id id, std::string serial) { devices_.at(id)->serial = std::move(serial); }

void FakeUsbBus::setInterfaces(Id id, std::vector<vorn::link::usb::Interface> interfaces)
{
    devices_.at(id)->interfaces = std::move(interfaces);
}

void FakeUsbBus::setResponder(Id id, Responder responder) { devices_.at(id)->responder = std::move(responder); }

std::string FakeUsbBus::written(Id id) const { return devices_.at(id)->written; }
int FakeUsbBus::resets(Id id) const { return devices_.at(id)->resets; }
int FakeUsbBus::linksOpened(Id id) const { return devices_.at(id)->linksOpened; }
int FakeUsbBus::linksHeld(Id id) const { return devices_.at(id)->linksHeld; }
std::vector<FakeUsbBus::Asked> FakeUsbBus::asked(Id id) const { return devices_.at(id)->asked; }

std::size_t FakeUsbBus::pendingIn(Id id) const
{
    std::size_t n = 0;
    for (const auto& segment : devices_.at(id)->in)
        n += segment.size();
    return n;
}

vorn::link::usb::DeviceList FakeUsbBus::devices()
{
    if (fail_listing_)
        return Failure::Failed;
    vorn::link::usb::DeviceList list;
    for (const auto& [id, s] : devices_)
        if (s->plugged)
            list.value.push_back(std::make_shared<FakeDevice>(s));
    return list;
}

} // namespace vorn::test
