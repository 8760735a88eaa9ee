// The link factory: the families' instruments listed from the bus, each link's name, and a
// description opened on the client, its port watching the client's cancel.
#include "core/link/factory.h"
#include "support/diagcapture.h"
#include "support/fake_usb_bus.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"

#include <gtest/gtest.h>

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
        for (const vorn::link::UsbLink& usb : vorn::link::usbInstruments())
            out.push_back(vorn::link::linkText(usb));
        return out;
    }

    std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
    vorn::test::ScopedUsbBackend installed{bus};
    vorn::test::DiagCapture quiet;
};

TEST_F(LinkFactory, ListsTheFamiliesFirstFamilyFirstAndNothingElse)
{
    bus->addDevice(kWyl.VID, kWyl.PID, 1, 3, "WYL-1");
    bus->addDevice(0x1234, kQex.PID, 1, 4, "Other vendor");
    bus->addDevice(kQex.VID, kQex.PID, 1, 5, "QEX-A");
    bus->addDevice(kQex.VID, kQex.PID, 2, 7, std::nullopt);
    EXPECT_EQ(names(), (std::vector<std::string>{"QEX-A", "USB 3068:0017", "WYL-1"}));
    bus->failListing(true);
    EXPECT_TRUE(names().empty());
}

// The instrument chosen from the list is the one opened, found again by its bus address;
// one that went away is not found, also when another of its kind is on the bus.
TEST_F(LinkFactory, AUsbLinkOpensTheInstrumentItNames)
{
    const auto qex = bus->addDevice(kQex.VID, kQex.PID, 1, 5, "QEX-A");
    const auto wyl = bus->addDevice(kWyl.VID, kWyl.PID, 1, 6, "WYL-1");
    const auto found = vorn::link::usbInstruments();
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

} // namespace
