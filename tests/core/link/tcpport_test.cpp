// vorn::link::tcp::TCPPort against the simulated oscilloscope over real loopback sockets.

#include "core/link/defport.h"
#include "core/link/tcp/tcpport.h"
#include "support/diagcapture.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using vorn::Failure;
using vorn::link::tcp::TCPPort;
using vorn::test::DiagCapture;
using vorn::test::loopbackAt;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using namespace std::chrono_literals;

TEST(TcpPort, NamesEndpointsAndIgnoresIndicesOutsideTheList)
{
    DiagCapture cap;
    vorn::link::tcp::TCPPort port({{{10, 1, 2, 3}, 5025}, {{192, 168, 0, 7}, 80}});
    EXPECT_EQ(port.connections(), (std::vector<std::string>{"10.1.2.3:5025", "192.168.0.7:80"}));
    EXPECT_FALSE(port.open(2));
    EXPECT_FALSE(port.open(-1));
    EXPECT_TRUE(port.isclosed());
    EXPECT_TRUE(cap.lines().empty());
}

TEST(TcpPort, ConnectWhereNothingListensWritesTheLineAndStaysClosed)
{
    // An address or port out of range cannot be stated any more: the parse refuses it.
    const vorn::test::RefusingTcpPort refusing;
    DiagCapture cap;
    vorn::link::tcp::TCPPort port({loopbackAt(refusing.port())});
    EXPECT_FALSE(port.open(0));
    EXPECT_TRUE(port.isclosed());
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"cannot open  127.0.0.1 : " + std::to_string(refusing.port())});
}

// The limits that the failure messages name (waits.h) are the ones a port uses unless it
// is given its own.
TEST(TcpPort, UsesTheNamedWaitLimitsUnlessGivenItsOwn)
{
    const vorn::link::tcp::TCPPort named({loopbackAt(5025)});
    EXPECT_EQ(named.waits().connect, vorn::link::waits::kTcpConnect);
    EXPECT_EQ(named.waits().idle, vorn::link::waits::kTcpIdle);
    EXPECT_EQ(named.waits().send, vorn::link::waits::kTcpSend);
    const vorn::link::tcp::TCPPort own({loopbackAt(5025)}, {1s, 2s, 3s});
    EXPECT_EQ(own.waits().connect, 1s);
    EXPECT_EQ(own.waits().idle, 2s);
    EXPECT_EQ(own.waits().send, 3s);
}

// The refused port of these tests stays out of reach of every other socket while held.
TEST(TcpPort, AHeldRefusingPortCannotBeTakenAndRefuses)
{
    const vorn::test::RefusingTcpPort refusing;
    EXPECT_THROW(ScopeSimulator{refusing.port()}, std::runtime_error);
    EXPECT_EQ(vorn::test::connectRaw(refusing.port()), -1);
}

TEST(TcpPort, ClosedPortsFailTransfersAtOnce)
{
    DiagCapture cap;
    vorn::link::tcp::TCPPort tcp({loopbackAt(5025)});
    EXPECT_EQ(tcp.write("x"), vorn::link::WriteResult(Failure::NotOpen));
    EXPECT_EQ(tcp.read(10), vorn::link::ReadResult(Failure::NotOpen));
    tcp.close();
    tcp.close();
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"there is no connection", "there is no connection"}));

    cap.clear();
    vorn::link::DEFPort def;
    EXPECT_TRUE(def.connections().empty());
    EXPECT_FALSE(def.open(0));
    EXPECT_EQ(def.write("x"), vorn::link::WriteResult(Failure::NotOpen));
    EXPECT_EQ(def.read(10), vorn::link::ReadResult(Failure::NotOpen));
    EXPECT_TRUE(def.isclosed());
    EXPECT_TRUE(cap.lines().empty());
}

TEST(TcpPort, PeerEndingTheStreamFailsTheReadSilentlyAndClosesThePort)
{
    ScopeBehaviour closeAtOnce;
    closeAtOnce.closeAfter = 0;
    ScopeSimulator sim(0, closeAtOnce);
    vorn::link::tcp::TCPPort port({loopbackAt(sim.port())});
    ASSERT_TRUE(port.open(0));
    ASSERT_TRUE(port.write("*IDN?\n").ok());
    DiagCapture cap;
    EXPECT_EQ(port.read(100), vorn::link::ReadResult(Failure::PeerClosed));
    EXPECT_TRUE(port.isclosed());
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(port.write("*IDN?\n"), vorn::link::WriteResult(Failure::NotOpen));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"there is no connection"});
    // The endpoint list survives: the port opens again.
    sim.setBehaviour({});
    ASSERT_TRUE(port.open(0));
    ASSERT_TRUE(port.write("*IDN?\n").ok());
    EXPECT_EQ(port.read(100).value, std::string(ScopeSimulator::identityLine()) + "\n");
}

TEST(TcpPort, SilentPeerFailsTheReadAfterTheIdleWait)
{
    ScopeBehaviour silent;
    silent.silent = true;
    ScopeSimulator sim(0, silent);
    vorn::link::tcp::TCPPort port({loopbackAt(sim.port())}, {1s, 200ms, 1s});
    ASSERT_TRUE(port.open(0));
    ASSERT_TRUE(port.write("*IDN?\n").ok());
    DiagCapture cap;
    EXPECT_EQ(port.read(100), vorn::link::ReadResult(Failure::NoReply, {}, "0.2 s"));
    EXPECT_TRUE(port.isclosed());
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"you have exception in tcp recving"});
}

// The idle limit is the longest silence, not the longest reply: a reply that trickles in
// for longer than the limit is read whole, each read bringing what has come; a gap longer
// than the limit fails the read that waits through it.
TEST(TcpPort, TheIdleLimitBoundsEachSilenceOfATrickle)
{
    const std::string line = std::string(ScopeSimulator::identityLine()) + "\n";
    const struct {
        const char* name;
        std::chrono::milliseconds pause;
        Failure why; // of the read that fails; None: none does
    } cases[] = {
        {"gaps shorter than the limit, longer in all", 40ms, Failure::None},
        {"a gap longer than the limit", 600ms, Failure::NoReply},
    };
    for (const auto& c : cases) {
        ScopeBehaviour trickle;
        trickle.chunkSize = 2;
        trickle.pause = c.pause;
        ScopeSimulator sim(0, trickle);
        vorn::link::tcp::TCPPort port({loopbackAt(sim.port())}, {1s, 300ms, 1s});
        ASSERT_TRUE(port.open(0)) << c.name;
        ASSERT_TRUE(port.write("*IDN?\n").ok()) << c.name;
        DiagCapture quiet;
        std::string got;
        vorn::link::ReadResult r;
        for (std::size_t reads = 0; r.ok() && got.size() < line.size() && reads < line.size(); ++reads) {
            r = port.read(100);
            got += r.value;
        }
        EXPECT_EQ(r.why, c.why) << c.name;
        if (c.why == Failure::None) {
            EXPECT_EQ(got, line) << c.name;
        } else {
            EXPECT_EQ(got, line.substr(0, trickle.chunkSize)) << c.name;
            EXPECT_TRUE(port.isclosed()) << c.name;
        }
    }
}

TEST(TcpPort, CloseDrainsPendingBytesSoTheConnectionEndsInOrder)
{
    ScopeSimulator sim;
    // Without the drain, closing with unread bytes makes the kernel reset the connection.
    {
        const int fd = vorn::test::connectRaw(sim.port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, "*IDN?\n", 6, 0), 6);
        ASSERT_TRUE(sim.waitRepliesSent(1));
        ASSERT_TRUE(vorn::test::waitReadable(fd));
        ::close(fd);
        ASSERT_TRUE(sim.waitClientCloses(1));
        EXPECT_FALSE(sim.clientCloses()[0]);
    }
    vorn::link::tcp::TCPPort port({loopbackAt(sim.port())});
    ASSERT_TRUE(port.open(0));
    ASSERT_TRUE(port.write("*IDN?\n").ok());
    // The reply travels in one segment: once its first byte is here, the rest waits unread.
    ASSERT_EQ(port.read(1), vorn::link::ReadResult("V"));
    DiagCapture cap;
    port.close();
    EXPECT_TRUE(port.isclosed());
    ASSERT_TRUE(sim.waitClientCloses(2));
    EXPECT_TRUE(sim.clientCloses()[1]);
    EXPECT_TRUE(cap.lines().empty());
}

TEST(TcpPort, SendOnAResetConnectionFailsAndLeavesThePortClosed)
{
    ScopeSimulator sim;
    vorn::link::tcp::TCPPort port({loopbackAt(sim.port())});
    ASSERT_TRUE(port.open(0));
    ASSERT_TRUE(port.write("*IDN?\n").ok());
    ASSERT_TRUE(port.read(100).ok()); // the connection is being served
    sim.resetConnections();
    DiagCapture cap;
    // The reset has been sent; a send may still be taken before this end has seen it.
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    vorn::link::WriteResult r;
    while (r.ok() && std::chrono::steady_clock::now() < giveUp)
        r = port.write("*RST\n");
    EXPECT_EQ(r, vorn::link::WriteResult(Failure::PeerClosed));
    EXPECT_TRUE(port.isclosed());
    EXPECT_EQ(cap.lines().back(), "you have exception in tcp sending");
}

} // namespace
