// The USBTMC link's read path on any Bulk-IN transfers: UsbtmcPort under the SCPI client,
// over a USB seam whose instrument sends the input's transfers, so that the headers'
// reader, the exchanges until a reply is whole and the abort after a fault all run.
//
// Input layout:
//   byte 0      bit 0 the reply kind (STRING or RAW_BIN), bit 1 GET_CAPABILITIES stalls,
//               bit 2 a second run on the same link
//   the rest    the instrument's IN transfers, each a little-endian 16-bit length and that
//               many bytes; once they are used up every IN transfer times out

#include "core/link/connection.h"
#include "core/link/factory.h"
#include "core/link/usb/usb_backend.h"
#include "quiet.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace {

namespace usb = vorn::link::usb;
using vorn::Failure;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Script {
    std::deque<std::string> in;
    bool capabilitiesStall = false;
};

class ScriptedLink final : public usb::Link {
public:
    explicit ScriptedLink(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    vorn::Status reset() override { return {}; }
    vorn::Result<std::size_t> write(std::string_view data, std::chrono::milliseconds, const vorn::CancelFlag*) override
    {
        return data.size();
    }
    vorn::Result<std::size_t> readAppend(std::string& into, std::size_t max, std::chrono::milliseconds,
                                         const vorn::CancelFlag*) override
    {
        check(max > 0);
        if (s_->in.empty())
            return vorn::failed<std::size_t>(Failure::TransferTimedOut);
        std::string& front = s_->in.front();
        const std::size_t n = std::min(max, front.size());
        into.append(front, 0, n);
        front.erase(0, n);
        if (front.empty() || n < max) // a transfer ends with its short packet
            s_->in.pop_front();
        return n;
    }
    std::size_t inPacketSize() const override { return 64; }
    vorn::Result<std::string> controlIn(std::uint8_t, std::uint8_t request, std::uint16_t, std::uint16_t,
                                        std::uint16_t length, std::chrono::milliseconds) override
    {
        std::string reply;
        if (request == 7 && !s_->capabilitiesStall)
            reply = std::string("\x01\x00\x00\x01", 4) + std::string(20, '\0');
        else if (request == 3)
            reply = std::string("\x01\x00", 2);
        else if (request == 4)
            reply = std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
        else
            return vorn::Result<std::string>(Failure::Stalled);
        check(reply.size() <= length);
        return reply;
    }
    vorn::Status clearHalt(std::uint8_t) override { return {}; }

private:
    std::shared_ptr<Script> s_;
};

class ScriptedDevice final : public usb::Device {
public:
    explicit ScriptedDevice(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    usb::DeviceInfo info() const override { return {0xfeed, 0x5c0e, 1, 2}; }
    std::vector<usb::Interface> interfaces() override
    {
        return {{0, 0, 0xfe, 0x03, 0x01, {{0x02, usb::kBulk, 64}, {0x86, usb::kBulk, 64}}}};
    }
    vorn::Result<usb::Strings> strings() override { return usb::Strings{"fuzz", "F1"}; }
    vorn::Result<std::unique_ptr<usb::Link>> open(const usb::Pipes&) override
    {
        return std::unique_ptr<usb::Link>(std::make_unique<ScriptedLink>(s_));
    }

private:
    std::shared_ptr<Script> s_;
};

class ScriptedBus final : public usb::Backend {
public:
    explicit ScriptedBus(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    usb::DeviceList devices() override
    {
        usb::DeviceList list;
        list.value.push_back(std::make_shared<ScriptedDevice>(s_));
        return list;
    }

private:
    std::shared_ptr<Script> s_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quietened = (vorn::fuzz::quiet(), true);
    (void)quietened;
    if (size < 1)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto script = std::make_shared<Script>();
    script->capabilitiesStall = (data[0] & 0x02) != 0;
    for (std::size_t at = 1; at + 2 <= input.size();) {
        const std::size_t n = static_cast<unsigned char>(input[at]) | static_cast<unsigned char>(input[at + 1]) << 8;
        at += 2;
        script->in.emplace_back(input.substr(at, std::min(n, input.size() - at)));
        at += n;
    }
    vorn::link::Scpiclient client;
    const vorn::link::UsbtmcLink link{vorn::link::usb::detail::DEVInfo(0xfeed, 0x5c0e, 2, "fuzz", "F1"), 0,
                                      std::make_shared<ScriptedBus>(script)};
    if (vorn::link::connect(client, link)) {
        const auto kind = (data[0] & 0x01) ? vorn::link::RET_TYPE::RAW_BIN : vorn::link::RET_TYPE::STRING;
        const int runs = (data[0] & 0x04) ? 2 : 1;
        for (int i = 0; i < runs; ++i) {
            const auto r = client.run(vorn::link::CMD_TYPE::STR_ARGS, kind, ":display:data?");
            check(r.ok() || client.isclosed());
        }
    }
    return 0;
}
