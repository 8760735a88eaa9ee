// The simulated oscilloscope and the socket helpers built for Windows (Winsock), in this
// process, against the real client: what the window's tests need of them on Windows.
#include "core/capture/capture.h"
#include "core/link/connection.h"
#include "support/diagcapture.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vorn;
using namespace std::chrono_literals;
using test::ScopeBehaviour;
using test::ScopeSimulator;

Status openOn(vorn::link::Scpiclient& client, std::uint16_t port)
{
    client.reset(vorn::link::PORT::TCP, vorn::link::TcpEndpoints{test::loopbackAt(port)});
    return client.open(0);
}

// Sends a query on a bare socket and waits until its reply (one small send) has arrived
// here, left unread.
void queryLeavingTheReplyUnread(ScopeSimulator& sim, test::sock::Handle fd, std::size_t repliesBefore)
{
    ASSERT_EQ(::send(static_cast<SOCKET>(fd), "*IDN?\n", 6, 0), 6);
    ASSERT_TRUE(sim.waitRepliesSent(repliesBefore + 1));
    ASSERT_TRUE(test::waitReadable(fd));
}

TEST(WindowsSimulator, ServesTheIdentityAndTheScreenByteForByte)
{
    ScopeBehaviour chunked;
    chunked.chunkSize = 65536 + 7; // about a hundred sends, none on a buffer boundary
    const struct {
        const char* name;
        ScopeBehaviour behaviour;
    } cases[] = {{"one send", {}}, {"chunked", chunked}};
    for (const auto& c : cases) {
        ScopeSimulator sim(0, c.behaviour);
        vorn::link::Scpiclient client;
        test::DiagCapture quiet;
        ASSERT_TRUE(openOn(client, sim.port())) << c.name;
        EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"),
                  vorn::link::RunResult(std::string(ScopeSimulator::identityLine())))
            << c.name;
        const vorn::link::RunResult screen = capture::fetch(client);
        ASSERT_TRUE(screen.ok()) << c.name;
        EXPECT_EQ(screen.value.size(), 6220854u) << c.name;
        EXPECT_TRUE(screen.value == ScopeSimulator::screen()) << c.name << ": the block byte for byte";
        EXPECT_EQ(sim.received(), "*IDN? \n:display:data? \n") << c.name;
        EXPECT_EQ(sim.repliesSent(), 2u) << c.name;
    }
}

TEST(WindowsSimulator, ACutMidBlockFailsTheReadAndTheNextConnectionIsServed)
{
    ScopeBehaviour cut;
    cut.closeAfter = 1000;
    ScopeSimulator sim(0, cut);
    vorn::link::Scpiclient client;
    test::DiagCapture quiet;
    ASSERT_TRUE(openOn(client, sim.port()));
    const vorn::link::RunResult r = capture::fetch(client);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.why, Failure::PeerClosed);
    EXPECT_TRUE(client.isclosed());
    EXPECT_TRUE(sim.clientCloses().empty()) << "the simulator ended that connection itself";

    sim.setBehaviour({});
    ASSERT_TRUE(client.open(0));
    const vorn::link::RunResult screen = capture::fetch(client);
    ASSERT_TRUE(screen.ok());
    EXPECT_TRUE(screen.value == ScopeSimulator::screen());
}

// Winsock offers no connection state to read as Linux does: these verdicts rest on what
// sock::endedInOrder can see (under Wine a reset, even one after the FIN, ends the stream
// like an orderly end and shows only in a poll).
TEST(WindowsSimulator, ToldOrderlyEndsFromResets)
{
    ScopeSimulator sim;
    test::DiagCapture quiet;
    {
        vorn::link::Scpiclient client;
        ASSERT_TRUE(openOn(client, sim.port()));
        ASSERT_TRUE(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").ok());
        client.close();
        ASSERT_TRUE(sim.waitClientCloses(1));
    }
    const test::sock::Handle unread = test::connectRaw(sim.port());
    ASSERT_NE(unread, test::sock::kNoSocket);
    ASSERT_NO_FATAL_FAILURE(queryLeavingTheReplyUnread(sim, unread, 1));
    test::sock::closeSocket(unread); // unread bytes: a reset, no FIN
    ASSERT_TRUE(sim.waitClientCloses(2));

    const test::sock::Handle finThenReset = test::connectRaw(sim.port());
    ASSERT_NE(finThenReset, test::sock::kNoSocket);
    ASSERT_NO_FATAL_FAILURE(queryLeavingTheReplyUnread(sim, finThenReset, 2));
    ASSERT_EQ(::shutdown(static_cast<SOCKET>(finThenReset), SD_SEND), 0);
    ASSERT_TRUE(sim.waitClientCloses(3));
    EXPECT_EQ(sim.clientCloses(), (std::vector<bool>{true, false, true})) << "the FIN alone is orderly";
    test::sock::closeSocket(finThenReset);
    // The reset is on its way; wait for the simulator to see it rather than for a time.
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (sim.clientCloses()[2] && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sim.clientCloses(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(sim.clientCloses(), (std::vector<bool>{true, false, false})) << "the verdict is kept";
}

TEST(WindowsSimulator, RefusingPortRefusesTheClientAndABareConnect)
{
    const test::RefusingTcpPort refusing;
    vorn::link::Scpiclient client;
    test::DiagCapture quiet;
    EXPECT_EQ(openOn(client, refusing.port()).why, Failure::Refused);
    EXPECT_EQ(test::connectRaw(refusing.port()), test::sock::kNoSocket);
}

// A non-blocking send that waits for room in slices: the destructor must not hang on a
// reply that can never be taken.
TEST(WindowsSimulator, StopsWhileAClientNeverReads)
{
    ScopeBehaviour huge;
    huge.screenBody = std::string(std::size_t{32} << 20, 'x'); // more than both ends' buffers hold
    huge.chunkSize = std::size_t{1} << 16; // Windows may take one large send whole, whatever its buffer
    auto sim = std::make_unique<ScopeSimulator>(0, huge);
    const test::sock::Handle fd = test::connectRaw(sim->port());
    ASSERT_NE(fd, test::sock::kNoSocket);
    ASSERT_EQ(::send(static_cast<SOCKET>(fd), ":display:data?\n", 15, 0), 15);
    ASSERT_TRUE(test::waitReadable(fd)) << "the reply has begun";
    EXPECT_EQ(sim->repliesSent(), 0u);
    sim.reset();
    test::sock::closeSocket(fd);
}

} // namespace
