// vorn::link::usb::USBPort and the client over USB against the fake bus; one test on the real libusb path.

#include "core/link/connection.h"
#include "core/link/waits.h"
#include "support/diagcapture.h"
#include "support/fake_usb_bus.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vorn::Failure;
using vorn::link::CMD_TYPE;
using vorn::link::RET_TYPE;
using vorn::link::RunResult;
using vorn::link::Scpiclient;
using vorn::link::usb::USBPort;
using vorn::test::DiagCapture;
using vorn::test::FakeUsbBus;

constexpr std::uint16_t kQexVid = 0x3068;
constexpr std::uint16_t kQexPid = 0x0017;
constexpr std::uint16_t kWylVid = 0x04CC;
constexpr std::uint16_t kWylPid = 0x121C;

vorn::link::usb::Matchers families()
{
    return {vorn::link::MatchHwId(vorn::link::QEX_HWID), vorn::link::MatchHwId(vorn::link::WYL_HWID)};
}

class UsbFake : public ::testing::Test {
protected:
    std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
};

TEST_F(UsbFake, EmptyBusOffersNothing)
{
    DiagCapture cap;
    bus->addDevice(0x1234, 0x5678, 1, 2, "Keyboard");
    USBPort port(families(), bus);
    EXPECT_TRUE(port.connections().empty());
    EXPECT_FALSE(port.open(0));
    EXPECT_TRUE(port.isclosed());
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(UsbFake, ListsTheFirstFamilyFirstInBusOrder)
{
    const auto wyl = bus->addDevice(kWylVid, kWylPid, 1, 3, "WYL-1");
    bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
    bus->addDevice(0x1234, kQexPid, 1, 6, "Other vendor");
    bus->addDevice(kQexVid, kQexPid, 2, 7, std::nullopt);
    USBPort port(families(), bus);
    EXPECT_EQ(port.connections(), (std::vector<std::string>{"QEX-A", "USB 3068:0017", "WYL-1"}));
    EXPECT_TRUE(port.open(2));
    EXPECT_TRUE(port.write("*IDN?\n").ok());
    EXPECT_EQ(bus->written(wyl), "*IDN?\n") << "the third name is the WYL instrument";
    // An empty matcher matches nothing.
    EXPECT_TRUE(USBPort(vorn::link::usb::Matchers{vorn::link::usb::Matcher()}, bus).connections().empty());
}

TEST_F(UsbFake, OpenFindsTheDeviceByItsBusAddressOnly)
{
    const auto id = bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
    USBPort port(families(), bus);
    bus->replug(id, 9);
    DiagCapture cap;
    EXPECT_FALSE(port.open(0));
    EXPECT_TRUE(cap.lines().empty());
    USBPort rescanned(families(), bus);
    EXPECT_TRUE(rescanned.open(0));
    // A device on another bus under the same address and ids is the same record.
    EXPECT_TRUE(vorn::link::usb::detail::DEVInfo(kQexVid, kQexPid, 9, "x")({kQexVid, kQexPid, 4, 9}));
}

TEST_F(UsbFake, ResetsBeforeEveryWriteAndReadsReplies)
{
    const auto id = bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
    bus->setResponder(id, [](std::string_view) { return std::string("1.5\r\n"); });
    vorn::link::Scpiclient client;
    client.reset(std::make_unique<USBPort>(families(), bus));
    ASSERT_TRUE(client.open(0));
    EXPECT_EQ(bus->resets(id), 0); // open transfers nothing
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"), vorn::link::RunResult("1.5\r"));
    EXPECT_EQ(bus->resets(id), 2);
    EXPECT_EQ(bus->written(id), "*IDN? \n*IDN? \n");
}

TEST_F(UsbFake, BlockWithTheLfInALaterTransfer)
{
    const auto id = bus->addDevice(kWylVid, kWylPid, 1, 5, "WYL-1");
    vorn::link::Scpiclient client;
    client.reset(std::make_unique<USBPort>(families(), bus));
    ASSERT_TRUE(client.open(0));
    bus->queueIn(id, "#15HELLO");
    bus->queueIn(id, "\n");
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, ":display:data?"), vorn::link::RunResult("HELLO"));
    EXPECT_EQ(bus->pendingIn(id), 0u);
}

TEST_F(UsbFake, CloseDrainsInChunksOfAtMost1024Bytes)
{
    const auto id = bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
    USBPort port(families(), bus);
    const struct {
        std::size_t pending;
        std::vector<std::string> lines;
    } cases[] = {
        {0, {"clear read buffer"}},
        {1500, {"clear read buffer", "clear read buffer 1024", "clear read buffer 476"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(port.open(0));
        if (c.pending > 0)
            bus->queueIn(id, std::string(c.pending, 'x'));
        DiagCapture cap;
        port.close();
        EXPECT_EQ(cap.lines(), c.lines);
        EXPECT_TRUE(port.isclosed());
        EXPECT_EQ(bus->linksHeld(id), 0);
        EXPECT_EQ(bus->pendingIn(id), 0u);
        port.close(); // harmless on a closed port
        EXPECT_EQ(cap.lines(), c.lines);
    }
}

// libusb waits without end on a time limit of 0, so every transfer must carry one; the
// drain at close only takes what is already queued and must give up sooner.
TEST_F(UsbFake, EveryTransferHasATimeLimitAndTheDrainAShortOne)
{
    using namespace std::chrono_literals;
    const auto id = bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
    // Large enough for the reads that go straight into the caller's buffer.
    bus->setResponder(id, [](std::string_view) { return "#540000" + std::string(40000, 'd') + "\n"; });
    vorn::link::Scpiclient client;
    client.reset(std::make_unique<USBPort>(families(), bus));
    ASSERT_TRUE(client.open(0));
    ASSERT_TRUE(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, ":display:data?").ok());
    const std::size_t queryTransfers = bus->asked(id).size();
    bus->queueIn(id, std::string(1500, 'x'));
    client.close();

    const auto asked = bus->asked(id);
    ASSERT_GT(queryTransfers, 1u);
    ASSERT_GT(asked.size(), queryTransfers + 1) << "the drain took the queued bytes";
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const bool drain = i >= queryTransfers;
        EXPECT_GT(asked[i].timeout, 0ms) << i;
        if (drain) {
            EXPECT_TRUE(asked[i].in) << i;
            EXPECT_LE(asked[i].bytes, 1024u) << i;
            EXPECT_LT(asked[i].timeout, vorn::link::waits::kUsbTransfer) << i;
        } else {
            EXPECT_EQ(asked[i].timeout, vorn::link::waits::kUsbTransfer) << i;
        }
    }
}

// A write and a read, with the line each writes when its transfer fails.
const struct {
    const char* name;
    bool write;
    std::string line;
} kFailedTransfers[] = {
    {"write", true, "you have exception in usb writting"},
    {"read", false, "you have exception in usb reading"},
};

TEST_F(UsbFake, UnplugMidTransferFailsAndClosesThePort)
{
    for (const auto& c : kFailedTransfers) {
        FakeUsbBus::Id id = bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
        USBPort port(families(), bus);
        ASSERT_TRUE(port.open(0));
        ASSERT_TRUE(port.write("*IDN?\n").ok());
        bus->unplug(id);
        DiagCapture cap;
        if (c.write)
            EXPECT_EQ(port.write("*IDN?\n"), vorn::link::WriteResult(Failure::Unplugged)) << c.name;
        else
            EXPECT_EQ(port.read(100), vorn::link::ReadResult(Failure::Unplugged)) << c.name;
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{c.line, "clear read buffer"})) << c.name;
        EXPECT_TRUE(port.isclosed());
        EXPECT_EQ(bus->linksHeld(id), 0);
        cap.clear();
        EXPECT_EQ(port.read(100), vorn::link::ReadResult(Failure::NotOpen));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"there is no device"});
    }
}

TEST_F(UsbFake, ACancelledTransferFailsAndClosesThePort)
{
    for (const auto& c : kFailedTransfers) {
        const FakeUsbBus::Id id = bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
        bus->queueIn(id, "1.5\n");
        vorn::CancelFlag cancel;
        USBPort port(families(), bus);
        port.watch(&cancel);
        ASSERT_TRUE(port.open(0));
        cancel.request();
        DiagCapture cap;
        if (c.write)
            EXPECT_EQ(port.write("*IDN?\n"), vorn::link::WriteResult(Failure::Cancelled)) << c.name;
        else
            EXPECT_EQ(port.read(100), vorn::link::ReadResult(Failure::Cancelled)) << c.name;
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{c.line, "clear read buffer"})) << c.name;
        EXPECT_TRUE(port.isclosed()) << c.name;
        EXPECT_EQ(bus->linksHeld(id), 0) << c.name;
        EXPECT_EQ(bus->written(id), "") << c.name;
        EXPECT_EQ(bus->pendingIn(id), 4u) << c.name << ": nothing read, not even by the drain";
        bus->unplug(id);
    }
}

// A client replaced by another closes its port while the flag that port watches still
// lives (the drain at close looks at it); the sanitizer builds see a late look.
TEST_F(UsbFake, AReplacedClientClosesItsPortFirst)
{
    const auto id = bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
    vorn::link::Scpiclient client;
    client.reset(std::make_unique<USBPort>(families(), bus));
    ASSERT_TRUE(client.open(0));
    bus->queueIn(id, "x");
    DiagCapture cap;
    client = vorn::link::Scpiclient();
    EXPECT_EQ(bus->linksHeld(id), 0);
    EXPECT_EQ(bus->pendingIn(id), 0u) << "drained";
    EXPECT_TRUE(client.isclosed());
}

TEST_F(UsbFake, OpeningAnotherIndexReleasesTheFirstDevice)
{
    const auto a = bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
    const auto b = bus->addDevice(kQexVid, kQexPid, 1, 6, "QEX-B");
    USBPort port(families(), bus);
    ASSERT_TRUE(port.open(0));
    ASSERT_TRUE(port.write("A").ok());
    EXPECT_EQ(bus->linksHeld(a), 1);
    DiagCapture cap;
    ASSERT_TRUE(port.open(1));
    EXPECT_EQ(bus->linksHeld(a), 0);
    EXPECT_TRUE(cap.lines().empty()); // released without the drain
    ASSERT_TRUE(port.write("B").ok());
    EXPECT_EQ(bus->written(a), "A");
    EXPECT_EQ(bus->written(b), "B");
}

TEST_F(UsbFake, LibraryFailureWhileSearchingSaysCannotOpenDevice)
{
    bus->addDevice(kQexVid, kQexPid, 1, 5, "QEX-A");
    USBPort port(families(), bus);
    bus->failListing(true);
    DiagCapture cap;
    EXPECT_FALSE(port.open(0));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"cannot open device"});
    EXPECT_TRUE(USBPort(families(), bus).connections().empty());
}

TEST(UsbLibusb, RealBusWithNoInstrumentGivesAnEmptyList)
{
    // This machine has no instrument: the real libusb path scans, finds none, opens nothing.
    // The library started and listed the bus: an empty list because there is nothing on
    // it, not because the library could not work.
    EXPECT_TRUE(vorn::link::usb::libusbBackend()->devices().ok());
    DiagCapture cap;
    vorn::link::Scpiclient client;
    ASSERT_TRUE(client.reset(vorn::link::PORT::USB, families()));
    EXPECT_TRUE(client.connections().empty());
    EXPECT_FALSE(client.open(0));
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, ":display:data?"), vorn::link::RunResult(Failure::NotOpen));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"there is no device"});
}

} // namespace
