// Every failure of the link says why: the reasons the ports and the client give, over
// real loopback sockets against the simulated oscilloscope and over the fake USB bus.
#include "core/instrument/instrument.h"
#include "core/link/connection.h"
#include "core/link/usb/devices.h"
#include "core/link/waits.h"
#include "support/diagcapture.h"
#include "support/fake_usb_bus.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

using namespace vorn;
using vorn::test::DiagCapture;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using namespace std::chrono_literals;

vorn::link::RunResult screenQuery(vorn::link::Scpiclient& client)
{
    return client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, ":display:data?");
}

TEST(FailureReasons, OpeningATcpLink)
{
    // An address or port that does not parse never reaches a port (endpoint_test).
    const test::RefusingTcpPort refusing;
    DiagCapture quiet;
    vorn::link::Scpiclient client;
    client.reset(vorn::link::PORT::TCP, vorn::link::TcpEndpoints{test::loopbackAt(refusing.port())});
    EXPECT_EQ(client.open(0).why, Failure::Refused);
    EXPECT_EQ(client.open(1).why, Failure::DeviceNotFound) << "no second endpoint";
}

// A listener whose queue is full drops new connection requests, as a host that does not
// answer: the connect passes its limit.
TEST(FailureReasons, AConnectWithNoAnswerTimesOut)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) { // the queue holds one more than the backlog
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    // Full once it holds more than its backlog; TCP_INFO of a listener reports both.
    const auto full = [&] {
        tcp_info info{};
        socklen_t size = sizeof info;
        return ::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_unacked > info.tcpi_sacked;
    };
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!full() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(full());

    vorn::link::Scpiclient client;
    client.reset(
        std::make_unique<vorn::link::tcp::TCPPort>(vorn::link::TcpEndpoints{test::loopbackAt(ntohs(addr.sin_port))},
                                                   vorn::link::net::SocketWaits{300ms, 300ms, 300ms}));
    DiagCapture quiet;
    EXPECT_EQ(client.open(0).why, Failure::ConnectTimedOut);
    for (const int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST(FailureReasons, TcpReplies)
{
    ScopeBehaviour silent;
    silent.silent = true;
    ScopeBehaviour cut;
    cut.closeAfter = 1000;
    ScopeBehaviour notBlock;
    notBlock.reply = "ERR -113\n";
    // Only the silent peer meets the idle limit, so only it gets a short one; the others
    // keep the link's own, which a busy simulator never comes near.
    const struct {
        const char* name;
        ScopeBehaviour behaviour;
        std::chrono::milliseconds idle;
        Failure why;
        std::string detail;
    } cases[] = {
        {"silent", silent, 300ms, Failure::NoReply, "0.3 s"}, // the limit that passed, for its words
        {"cut off mid-block", cut, vorn::link::waits::kTcpIdle, Failure::PeerClosed, ""},
        {"not a block", notBlock, vorn::link::waits::kTcpIdle, Failure::NotABlock, "ERR -113\n"},
    };
    for (const auto& c : cases) {
        ScopeSimulator sim(0, c.behaviour);
        vorn::link::Scpiclient client;
        client.reset(std::make_unique<vorn::link::tcp::TCPPort>(
            vorn::link::TcpEndpoints{test::loopbackAt(sim.port())},
            vorn::link::net::SocketWaits{vorn::link::waits::kTcpConnect, c.idle, vorn::link::waits::kTcpSend}));
        ASSERT_TRUE(client.open(0));
        DiagCapture quiet;
        const vorn::link::RunResult r = screenQuery(client);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.why, c.why) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
}

TEST(FailureReasons, ClientRefusalsAndAClosedLink)
{
    vorn::link::Scpiclient client;
    DiagCapture quiet;
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").why, Failure::NotOpen);
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::RAW_BIN_ARG, vorn::link::RET_TYPE::NO_RET, "X", vorn::link::Arg("text")).why, Failure::BadArgument);

    ScopeSimulator sim;
    client.reset(vorn::link::PORT::TCP, vorn::link::TcpEndpoints{test::loopbackAt(sim.port())});
    ASSERT_TRUE(client.open(0));
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, static_cast<vorn::link::RET_TYPE>(9), "*IDN?").why, Failure::BadArgument);
}

class UsbFailureReasons : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeUsbBus> bus = std::make_shared<test::FakeUsbBus>();
    DiagCapture quiet;

    vorn::link::Scpiclient openClient()
    {
        vorn::link::Scpiclient client;
        client.reset(std::make_unique<vorn::link::usb::USBPort>(vorn::link::usb::familyMatchers(), bus));
        return client;
    }
};

TEST_F(UsbFailureReasons, OpeningAndHoldingTheDevice)
{
    const auto dev = bus->addDevice(vorn::link::QEX_HWID.VID, vorn::link::QEX_HWID.PID, 1, 4, "QEX");
    for (const Failure why : {Failure::AccessDenied, Failure::Busy}) {
        bus->failOpen(dev, why);
        vorn::link::Scpiclient client = openClient();
        ASSERT_TRUE(client.open(0)) << "the device is found; the handle comes with the first transfer";
        EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").why, why);
    }
    vorn::link::Scpiclient client = openClient();
    EXPECT_EQ(client.open(3).why, Failure::DeviceNotFound);
}

TEST_F(UsbFailureReasons, Transfers)
{
    const auto dev = bus->addDevice(vorn::link::QEX_HWID.VID, vorn::link::QEX_HWID.PID, 1, 4, "QEX");
    vorn::link::Scpiclient client = openClient();
    ASSERT_TRUE(client.open(0));
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").why, Failure::TransferTimedOut)
        << "nothing answers";

    ASSERT_TRUE(client.open(0));
    bus->unplug(dev);
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").why, Failure::Unplugged);
}

} // namespace
