// A TCP endpoint that names a host: resolved when the port opens, every address tried in
// order. Against the simulated oscilloscope on 127.0.0.1 and ::1 (also under Wine).

#include "core/link/connection.h"
#include "core/link/net/socket.h"
#include "core/link/tcp/tcpport.h"
#include "support/diagcapture.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vorn;
using namespace std::chrono_literals;
using test::ScopeSimulator;

constexpr vorn::link::net::SocketWaits kWaits{5s, 5s, 5s};

vorn::link::net::TcpEndpoint hostAt(const std::string& host, std::uint16_t port) { return {{}, port, host}; }

// The addresses of one endpoint; fails the test when there are none.
vorn::link::net::SocketAddresses addressesOf(const vorn::link::net::TcpEndpoint& at)
{
    auto addresses = vorn::link::net::resolve(at);
    EXPECT_TRUE(addresses.ok()) << at.host;
    return addresses.value;
}

TEST(HostEndpoint, IsNamedAsTyped)
{
    const struct {
        vorn::link::net::TcpEndpoint endpoint;
        std::string name;
    } cases[] = {
        {{{10, 0, 0, 1}, 5025}, "10.0.0.1:5025"},          {hostAt("localhost", 5025), "localhost:5025"},
        {hostAt("scope-3.lab", 6000), "scope-3.lab:6000"}, {hostAt("::1", 5025), "[::1]:5025"},
        {hostAt("fe80::1%eth0", 1), "[fe80::1%eth0]:1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vorn::link::net::endpointText(c.endpoint), c.name);
        EXPECT_EQ(vorn::link::tcp::TCPPort({c.endpoint}).connections(), std::vector<std::string>{c.name});
    }
}

TEST(HostEndpoint, LocalhostAndTheIpv6LoopbackReachTheInstrument)
{
    ScopeSimulator sim;
    for (const std::string host : {"localhost", "::1"}) {
        if (host == "::1" && !sim.listensOnIpv6())
            GTEST_SKIP() << "this system has no ::1, so the simulator listens on 127.0.0.1 alone";
        vorn::link::Scpiclient client;
        client.reset(
            std::make_unique<vorn::link::tcp::TCPPort>(vorn::link::TcpEndpoints{hostAt(host, sim.port())}, kWaits));
        ASSERT_TRUE(client.open(0)) << host;
        EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"),
                  vorn::link::RunResult(std::string(ScopeSimulator::identityLine())))
            << host;
    }
}

// The reserved .invalid domain never resolves: the port says so, and tries no address.
TEST(HostEndpoint, ANameThatIsNotFoundFailsWithItsOwnReason)
{
    test::DiagCapture cap;
    vorn::link::tcp::TCPPort port({hostAt("no-such-scope.invalid", 5025)}, kWaits);
    const Status opened = port.open(0);
    EXPECT_EQ(opened.why, Failure::Unresolved);
    EXPECT_EQ(opened.detail, "no-such-scope.invalid");
    EXPECT_TRUE(port.isclosed());
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"cannot open  no-such-scope.invalid : 5025"});
}

// A host whose first address refuses and a later one answers: the connect goes on to it.
TEST(HostEndpoint, EveryAddressIsTriedInOrder)
{
    ScopeSimulator sim;
    const test::RefusingTcpPort refusing;
    vorn::link::net::SocketAddresses addresses = addressesOf(test::loopbackAt(refusing.port()));
    const vorn::link::net::SocketAddresses refusedOnly = addresses;
    for (const auto& a : addressesOf(test::loopbackAt(sim.port())))
        addresses.push_back(a);

    auto connected = vorn::link::net::Socket::connect(addresses, kWaits);
    ASSERT_TRUE(connected.ok()) << static_cast<int>(connected.why);
    EXPECT_TRUE(connected.value.sendAll("*IDN?\n").ok());
    std::string reply(64, '\0');
    const auto got = connected.value.receive(reply.data(), reply.size());
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(reply.substr(0, got.value), std::string(ScopeSimulator::identityLine()) + "\n");

    EXPECT_EQ(vorn::link::net::Socket::connect(refusedOnly, kWaits).why, Failure::Refused) << "the last address's reason";
    EXPECT_EQ(vorn::link::net::Socket::connect({}, kWaits).why, Failure::Failed);
    CancelFlag cancel;
    cancel.request();
    EXPECT_EQ(vorn::link::net::Socket::connect(addresses, kWaits, &cancel).why, Failure::Cancelled);
}

} // namespace
