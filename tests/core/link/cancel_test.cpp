// Giving up link work: a cancel from another thread ends each socket wait of the client,
// and a cancelled client sends nothing. Real loopback sockets against the simulator and
// against a listener that never accepts.

#include "core/link/connection.h"
#include "support/diagcapture.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using vorn::link::Bytes;
using vorn::link::CMD_TYPE;
using vorn::Failure;
using vorn::link::RET_TYPE;
using vorn::link::RunResult;
using vorn::link::Scpiclient;
using vorn::test::loopbackAt;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every limit of the port under test: far beyond a cancel, so a cancel that is missed
// ends the call with the limit's own failure or returns only after it.
constexpr std::chrono::milliseconds kLongLimit = 30s;

// A loopback listener that never accepts, with an accept queue of one. The first
// connection completes and stays queued: what is sent to it fills the buffers and then
// waits for room. Once that one is queued (fillQueue), Linux drops every further SYN,
// so a connect gets no answer at all.
class NeverAccepting {
public:
    NeverAccepting()
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 0) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(addr.sin_port);
    }
    ~NeverAccepting()
    {
        if (queued_ >= 0)
            ::close(queued_);
        ::close(fd_);
    }
    NeverAccepting(const NeverAccepting&) = delete;
    NeverAccepting& operator=(const NeverAccepting&) = delete;

    std::uint16_t port() const { return port_; }
    // Takes the one place in the queue; true once the listener shows it taken.
    bool fillQueue()
    {
        queued_ = vorn::test::connectRaw(port_);
        return queued_ >= 0 && vorn::test::waitReadable(fd_);
    }

private:
    int fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int queued_ = -1;
    std::uint16_t port_ = 0;
};

vorn::link::net::SocketWaits longWaits() { return {kLongLimit, kLongLimit, kLongLimit}; }

void connectClient(vorn::link::Scpiclient& client, std::uint16_t port)
{
    client.reset(std::make_unique<vorn::link::tcp::TCPPort>(vorn::link::TcpEndpoints{loopbackAt(port)}, longWaits()));
}

TEST(Cancel, FromAnotherThreadEndsEachSocketWaitAndClosesThePort)
{
    ScopeBehaviour silent;
    silent.silent = true;
    ScopeSimulator sim(0, silent);
    NeverAccepting unanswered;
    ASSERT_TRUE(unanswered.fillQueue());
    NeverAccepting nonReading;
    // More than the kernel's buffers on both ends take, so the send has to wait for room.
    const std::string payload(64u << 20, 'x');
    const struct {
        const char* name;
        std::uint16_t port;
        bool open; // connected before the call under test
        std::function<Failure(vorn::link::Scpiclient&)> call;
    } cases[] = {
        {"connect to an address that never answers", unanswered.port(), false,
         [](vorn::link::Scpiclient& c) { return c.open(0).why; }},
        {"send to a peer that never reads", nonReading.port(), true,
         [&](vorn::link::Scpiclient& c) { return c.run(vorn::link::CMD_TYPE::RAW_BIN_ARG, vorn::link::RET_TYPE::NO_RET, "DATA", Bytes{payload}).why; }},
        {"receive from a silent peer", sim.port(), true,
         [](vorn::link::Scpiclient& c) { return c.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?").why; }},
    };
    for (const auto& c : cases) {
        vorn::CancelFlag cancel;
        vorn::link::Scpiclient client;
        client.watch(&cancel);
        connectClient(client, c.port);
        if (c.open) {
            ASSERT_TRUE(client.open(0)) << c.name;
        }
        vorn::test::DiagCapture quiet;
        const auto start = Clock::now();
        // The pause only makes it likely that the call is waiting already; a cancel that
        // comes first fails the call all the same.
        std::thread canceller([&] {
            std::this_thread::sleep_for(300ms);
            cancel.request();
        });
        const Failure outcome = c.call(client);
        const auto took = Clock::now() - start;
        canceller.join();
        EXPECT_EQ(outcome, Failure::Cancelled) << c.name;
        EXPECT_LT(took, kLongLimit) << c.name << ": ended by the limit, not by the cancel";
        EXPECT_TRUE(client.isclosed()) << c.name;
    }
}

// A transfer that would not have to wait still sees the flag: a reply that keeps coming,
// or a peer that takes every byte, never lets the socket wait.
TEST(Cancel, ARaisedFlagFailsATransferThatNeedsNoWait)
{
    const struct {
        const char* name;
        std::function<Failure(vorn::link::tcp::TCPPort&)> call;
    } cases[] = {
        {"receive with the reply waiting", [](vorn::link::tcp::TCPPort& p) { return p.read(100).why; }},
        {"send to a peer that reads", [](vorn::link::tcp::TCPPort& p) { return p.write("*RST\n").why; }},
    };
    for (const auto& c : cases) {
        ScopeSimulator sim;
        vorn::CancelFlag cancel;
        vorn::link::tcp::TCPPort port({loopbackAt(sim.port())}, longWaits());
        port.watch(&cancel);
        ASSERT_TRUE(port.open(0)) << c.name;
        ASSERT_TRUE(port.write("*IDN?\n").ok()) << c.name;
        // The reply travels in one segment: once its first byte is here, the rest waits unread.
        ASSERT_EQ(port.read(1), vorn::link::ReadResult("V")) << c.name;
        cancel.request();
        vorn::test::DiagCapture quiet;
        EXPECT_EQ(c.call(port), Failure::Cancelled) << c.name;
        EXPECT_TRUE(port.isclosed()) << c.name;
        ASSERT_TRUE(sim.waitClientCloses(1)) << c.name;
        EXPECT_EQ(sim.received(), "*IDN?\n") << c.name;
    }
}

TEST(Cancel, ACancelledClientFailsAtOnceAndSendsNothing)
{
    ScopeSimulator sim;
    vorn::CancelFlag cancel;
    vorn::link::Scpiclient client;
    client.watch(&cancel);
    connectClient(client, sim.port());
    ASSERT_TRUE(client.open(0));
    cancel.request();
    EXPECT_TRUE(client.cancelled());
    vorn::test::DiagCapture quiet;
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"), vorn::link::RunResult(Failure::Cancelled));
    EXPECT_TRUE(client.isclosed());
    EXPECT_EQ(client.open(0).why, Failure::Cancelled) << "it stays cancelled";
    // The connection has ended in order, so anything sent would have come before its end.
    ASSERT_TRUE(sim.waitClientCloses(1));
    EXPECT_EQ(sim.received(), "");
}

} // namespace
