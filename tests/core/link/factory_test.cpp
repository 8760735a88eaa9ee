// The link factory: the families' instruments listed from the bus, each link's name, and a
// description opened on the client, its port watching the client's cancel.
#include "core/link/factory.h"
#include "core/link/vxi11/oncrpc.h"
#include "support/diagcapture.h"
#include "support/fake_usb_bus.h"
#include "support/hislip_server.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"
#include "support/vxi11_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vorn::Failure;
using vorn::link::Scpiclient;
using vorn::test::FakeUsbBus;

constexpr auto kQex = vorn::link::QEX_HWID;
constexpr auto kWyl = vorn::link::WYL_HWID;

class LinkFactory : public ::testing::Test {
protected:
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const vorn::link::Link& usb : vorn::link::usbInstruments(bus))
            out.push_back(vorn::link::linkText(usb));
        return out;
    }

    std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
    vorn::test::DiagCapture quiet;
};

// Every kind of link answers the factory's questions with its own face; one without a face
// function of its own (VISA's needsDriver) gets the plain answer, never the factory's own
// function by conversion to a Link, which would call itself without end.
TEST(LinkFaces, EveryKindAnswersForItself)
{
    const vorn::link::net::TcpEndpoint at{{127, 0, 0, 1}, 5025};
    const struct {
        vorn::link::Link link;
        std::string text;
        std::string resource;
        bool needsDriver;
    } cases[] = {
        {vorn::link::TcpLink{at}, "127.0.0.1:5025", "TCPIP0::127.0.0.1::5025::SOCKET", false},
        {vorn::link::Vxi11Link{{{127, 0, 0, 1}, 111}}, "TCPIP0::127.0.0.1::inst0::INSTR", "TCPIP0::127.0.0.1::inst0::INSTR",
         false},
        {vorn::link::UsbLink{{0x3068, 0x0017, 4, "QEX scope", "Q1", true}}, "QEX scope", "USB0::0x3068::0x0017::Q1::RAW",
         true},
        {vorn::link::UsbtmcLink{{0x0957, 0x1796, 4, "DSOX", "MY1"}, 1}, "DSOX", "USB0::0x0957::0x1796::MY1::1::INSTR",
         false},
        {vorn::link::VisaLink{"USB0::0x0957::0x1796::VISA001::INSTR", "by VISA"}, "by VISA",
         "USB0::0x0957::0x1796::VISA001::INSTR", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vorn::link::linkText(c.link), c.text);
        EXPECT_EQ(vorn::link::resourceText(vorn::link::resourceOf(c.link)), c.resource) << c.text;
        EXPECT_EQ(vorn::link::needsDriver(c.link), c.needsDriver) << c.text;
    }
}

// A USBTMC interface, as a maker's descriptor may put it: endpoints anywhere.
vorn::link::usb::Interface usbtmcInterface(std::uint8_t number)
{
    using vorn::link::usb::kBulk;
    return {number, 0, 0xfe, 0x03, 0x01, {{0x02, kBulk, 512}, {0x86, kBulk, 512}, {0x83, 3, 8}}};
}

TEST_F(LinkFactory, ListsTheFamiliesFirstFamilyFirstThenUsbtmcAndNothingElse)
{
    const auto tmcA = bus->addDevice(0x0957, 0x1796, 1, 2, "DSO-X 2002A");
    bus->setInterfaces(tmcA, {usbtmcInterface(0)});
    bus->setSerial(tmcA, "MY51");
    bus->addDevice(kWyl.VID, kWyl.PID, 1, 3, "WYL-1");
    bus->addDevice(0x1234, kQex.PID, 1, 4, "Other vendor");
    bus->addDevice(kQex.VID, kQex.PID, 1, 5, "QEX-A");
    bus->addDevice(kQex.VID, kQex.PID, 2, 7, std::nullopt);
    const auto tmcB = bus->addDevice(0x0957, 0x1796, 1, 9, "DSO-X 2002A");
    bus->setSerial(tmcB, "MY52");
    // A vendor interface first, the USBTMC one second; a later setting of it is no second instrument.
    vorn::link::usb::Interface alternate = usbtmcInterface(1);
    alternate.altsetting = 1;
    bus->setInterfaces(tmcB, {{0, 0, 0xff, 0, 0, {}}, usbtmcInterface(1), alternate});
    const auto unique = bus->addDevice(0x1ab1, 0x04ce, 1, 10, "Other maker");
    bus->setInterfaces(unique, {usbtmcInterface(0)});
    bus->setSerial(unique, "S1");
    EXPECT_EQ(names(), (std::vector<std::string>{"QEX-A", "USB 3068:0017", "WYL-1", "DSO-X 2002A (MY51)",
                                                 "DSO-X 2002A (MY52)", "Other maker"}));

    std::vector<std::string> resources;
    for (const vorn::link::Link& usb : vorn::link::usbInstruments(bus))
        resources.push_back(vorn::link::resourceText(vorn::link::resourceOf(usb)));
    EXPECT_EQ(resources, (std::vector<std::string>{"USB0::0x3068::0x0017::::RAW", "USB0::0x3068::0x0017::::RAW",
                                                   "USB0::0x04CC::0x121C::::RAW", "USB0::0x0957::0x1796::MY51::INSTR",
                                                   "USB0::0x0957::0x1796::MY52::1::INSTR",
                                                   "USB0::0x1AB1::0x04CE::S1::INSTR"}));
    bus->failListing(true);
    EXPECT_TRUE(names().empty());
}

// Windows: a device held by a driver libusb cannot use stays listed, marked; opening it
// says why at once instead of at the first transfer.
TEST_F(LinkFactory, ADeviceWithoutAUsableDriverIsListedMarkedAndOpeningItSaysWhy)
{
    const auto qex = bus->addDevice(kQex.VID, kQex.PID, 1, 5, "QEX-A");
    bus->failOpen(qex, Failure::NeedsDriver);
    const auto tmc = bus->addDevice(0x0957, 0x1796, 1, 6, "DSO-X 2002A");
    bus->setInterfaces(tmc, {usbtmcInterface(0)});
    bus->failOpen(tmc, Failure::NeedsDriver);
    const auto found = vorn::link::usbInstruments(bus);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(names(), (std::vector<std::string>{"USB 3068:0017", "USB 0957:1796"}));
    Scpiclient client;
    for (const auto& link : found) {
        EXPECT_TRUE(vorn::link::needsDriver(link));
        EXPECT_EQ(vorn::link::connect(client, link).why, Failure::NeedsDriver);
        EXPECT_TRUE(client.isclosed());
    }
    bus->failOpen(qex, Failure::None);
    EXPECT_FALSE(vorn::link::needsDriver(vorn::link::usbInstruments(bus)[0]));
}

// A resource string finds its instrument by ids and serial number, wherever it is.
TEST_F(LinkFactory, AUsbResourceOpensTheInstrumentOfThatSerialNumber)
{
    const auto first = bus->addDevice(kQex.VID, kQex.PID, 1, 5, "QEX-A");
    bus->setSerial(first, "A1");
    const auto second = bus->addDevice(kQex.VID, kQex.PID, 1, 6, "QEX-B");
    bus->setSerial(second, "B2");
    Scpiclient client;
    // The link the resource string names, on the fake bus in the place of libusb's.
    const auto byName = [&](const char* text) {
        return vorn::link::UsbLink{vorn::link::usb::linkOfRaw(vorn::link::parseResource(text).value).device, bus};
    };
    ASSERT_TRUE(vorn::link::connect(client, byName("USB0::0x3068::0x0017::B2::RAW")));
    ASSERT_TRUE(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::NO_RET, "*RST").ok());
    EXPECT_EQ(bus->written(second), "*RST \n");
    EXPECT_EQ(bus->written(first), "");
    EXPECT_EQ(vorn::link::connect(client, byName("USB0::0x3068::0x0017::C3::RAW")).why, Failure::DeviceNotFound);
    ASSERT_TRUE(vorn::link::connect(client, byName("USB::12392::23::::RAW"))) << "no serial: the first";
    ASSERT_TRUE(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::NO_RET, "*CLS").ok());
    EXPECT_EQ(bus->written(first), "*CLS \n");
}

// The instrument chosen from the list is the one opened, found again by its bus address;
// one that went away is not found, also when another of its kind is on the bus.
TEST_F(LinkFactory, AUsbLinkOpensTheInstrumentItNames)
{
    const auto qex = bus->addDevice(kQex.VID, kQex.PID, 1, 5, "QEX-A");
    const auto wyl = bus->addDevice(kWyl.VID, kWyl.PID, 1, 6, "WYL-1");
    const auto found = vorn::link::usbInstruments(bus);
    ASSERT_EQ(found.size(), 2u);
    Scpiclient client;
    ASSERT_TRUE(vorn::link::connect(client, found[1]));
    ASSERT_TRUE(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::NO_RET, "*RST").ok());
    EXPECT_EQ(bus->written(wyl), "*RST \n");
    EXPECT_EQ(bus->written(qex), "");

    bus->addDevice(kQex.VID, kQex.PID, 1, 8, "QEX-B");
    bus->unplug(qex);
    EXPECT_EQ(vorn::link::connect(client, found[0]).why, Failure::DeviceNotFound);
    EXPECT_TRUE(client.isclosed());
}

TEST_F(LinkFactory, ATcpLinkOpensItsEndpointWatchingTheClientsCancel)
{
    vorn::test::ScopeSimulator sim;
    const vorn::link::TcpLink at{vorn::test::loopbackAt(sim.port())};
    EXPECT_EQ(vorn::link::linkText(at), "127.0.0.1:" + std::to_string(sim.port()));
    vorn::CancelFlag cancel;
    Scpiclient client;
    client.watch(&cancel);
    ASSERT_TRUE(vorn::link::connect(client, at));
    EXPECT_EQ(client.connections(), std::vector<std::string>{vorn::link::linkText(at)});
    cancel.request();
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").why, Failure::Cancelled)
        << "the new port watches the flag the client was given";
    EXPECT_EQ(vorn::link::connect(client, at).why, Failure::Cancelled);
}

// A raw port that refuses on a host whose portmapper knows VXI-11: the link is VXI-11 to
// inst0, found through port 111. 127.0.0.2 keeps it off a portmapper the machine may run.
TEST(LinkFallback, ATcpPortThatRefusesFallsBackToTheHostsVxi11)
{
    std::optional<vorn::test::Vxi11Server> vxi11;
    try {
        vxi11.emplace("127.0.0.2", vorn::link::vxi11::rpc::kPortmapperPort);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << e.what() << ": port 111 needs root, and no other server on it";
    }
    // Bound on 127.0.0.1 alone, so that no socket listens at that port on any address.
    const vorn::test::RefusingTcpPort refusing;
    vorn::link::TcpLink link{{{127, 0, 0, 2}, refusing.port()}};
    link.orVxi11 = true;
    vorn::test::DiagCapture cap;
    Scpiclient client;
    const vorn::Status opened = vorn::link::connect(client, link);
    ASSERT_TRUE(opened) << opened.detail;
    EXPECT_EQ(client.connections(), std::vector<std::string>{"TCPIP0::127.0.0.2::inst0::INSTR"});
    EXPECT_EQ(vxi11->devicesAsked(), std::vector<std::string>{"inst0"});
    const auto idn = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?");
    EXPECT_EQ(idn.value, vorn::test::ScopeSimulator::identityLine()) << idn.detail;
    const std::string notice = "port " + std::to_string(refusing.port())
                               + " refused the connection: the link is VXI-11, TCPIP0::127.0.0.2::inst0::INSTR";
    EXPECT_TRUE(cap.contains(notice)) << notice;
    client.close();

    link.orVxi11 = false;
    EXPECT_EQ(vorn::link::connect(client, link).why, Failure::Refused) << "a raw link alone stays raw";
    EXPECT_TRUE(client.isclosed());
}

// "The instrument at that address" whose raw port refuses, on a host with HiSLIP, VXI-11,
// both or neither: HiSLIP comes first, VXI-11 next, and the notice names the link that
// opened. Each host is its own loopback address, so that its ports 4880 and 111 are free
// for the servers it holds.
struct HostOffers {
    const char* name;
    std::uint8_t host; // 127.0.44.host
    bool hislip;
    bool vxi11;
    const char* opened; // the device of the link that opens: hislip0 or inst0; null: none
};

void PrintTo(const HostOffers& c, std::ostream* os) { *os << c.name; }

class AtThatAddress : public ::testing::TestWithParam<HostOffers> {};

TEST_P(AtThatAddress, ARefusedRawPortTriesHislipThenVxi11)
{
    const HostOffers c = GetParam();
    const vorn::link::net::Octets address{127, 0, 44, c.host};
    const std::string host = vorn::link::net::dottedDecimal(address);
    std::optional<vorn::test::HislipServer> hislip;
    std::optional<vorn::test::Vxi11Server> vxi11;
    try {
        if (c.hislip)
            hislip.emplace(host, vorn::link::kHislipPort);
        if (c.vxi11)
            vxi11.emplace(host, vorn::link::vxi11::rpc::kPortmapperPort);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << e.what() << ": port 111 needs root, and no other server on 4880 or 111";
    }
    const vorn::test::RefusingTcpPort refusing;
    const vorn::link::Link link =
        vorn::link::instrumentAt({address, refusing.port()}, vorn::link::net::kDefaultTcpWaits, false);
    vorn::test::DiagCapture cap;
    Scpiclient client;
    const vorn::Status opened = vorn::link::connect(client, link);
    std::string lines;
    for (const std::string& line : cap.lines())
        lines += line + "\n";
    if (!c.opened) {
        EXPECT_EQ(opened.why, Failure::Refused) << "fails as the raw port did";
        EXPECT_EQ(lines.find("the link is"), std::string::npos) << lines;
        return;
    }
    ASSERT_TRUE(opened) << opened.detail << "\n" << lines;
    const std::string resource = "TCPIP0::" + host + "::" + c.opened + "::INSTR";
    EXPECT_EQ(client.connections(), std::vector<std::string>{resource});
    const auto idn = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?");
    EXPECT_EQ(idn.value, vorn::test::ScopeSimulator::identityLine()) << idn.detail;
    const std::string kind = std::string(c.opened) == "hislip0" ? "HiSLIP" : "VXI-11";
    const std::string notice =
        "port " + std::to_string(refusing.port()) + " refused the connection: the link is " + kind + ", " + resource;
    EXPECT_TRUE(cap.contains(notice)) << notice << "\n" << lines;
    if (vxi11 && kind == "HiSLIP") {
        EXPECT_TRUE(vxi11->devicesAsked().empty()) << "VXI-11 was tried although HiSLIP opened";
    }
}

INSTANTIATE_TEST_SUITE_P(HostsOffering, AtThatAddress,
                         ::testing::Values(HostOffers{"Hislip", 1, true, false, "hislip0"},
                                           HostOffers{"HislipAndVxi11", 2, true, true, "hislip0"},
                                           HostOffers{"Vxi11", 3, false, true, "inst0"},
                                           HostOffers{"Neither", 4, false, false, nullptr}),
                         [](const auto& row) { return std::string(row.param.name); });

// A host may drop HiSLIP's port unanswered: its try must cost little more than a second
// before VXI-11 is tried with the link's own waits.
TEST(AtThatAddressWaits, TheHislipTryWaitsShortAndVxi11TheLinksOwnWaits)
{
    vorn::link::TcpLink link{{{127, 0, 44, 5}, 5025}};
    link.orHislip = link.orVxi11 = true;
    const auto [hislip, vxi11] = fallbackOf(link, vorn::Status{Failure::Refused});
    ASSERT_TRUE(hislip && vxi11);
    EXPECT_LE(hislip->link.waits.connect, vorn::link::waits::kFallbackConnect);
    EXPECT_EQ(hislip->link.waits.idle, link.waits.idle);
    EXPECT_EQ(vxi11->link.waits.connect, link.waits.connect);
    const auto [none, neither] = fallbackOf(link, vorn::Status{Failure::NoReply});
    EXPECT_FALSE(none || neither) << "only a refused port falls back";
}

} // namespace
