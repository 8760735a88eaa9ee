// The search's *IDN? probes against instruments on real loopback sockets: the simulator's
// raw port, our HiSLIP server and our VXI-11 server (whose own portmapper stands in for
// port 111). An entry
// identified over one link does not wait for the other; one that is not bounds the probes
// at their limit; a cancel ends them while they wait.

#include "discovery/probes.h"
#include "support/diagcapture.h"
#include "support/hislip_server.h"
#include "support/scope_simulator.h"
#include "support/sim_socket.h"
#include "support/tcp_helpers.h"
#include "support/vxi11_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every probe's limit; a slow link answers well inside it, and an entry identified over
// its other link must not wait for that.
constexpr std::chrono::milliseconds kLimit = 5s;
constexpr std::chrono::milliseconds kSlow = 4s;
// Far below kSlow, far above what a busy machine takes for a loopback answer.
constexpr std::chrono::milliseconds kPrompt = 2500ms;

constexpr const char* kRawIdentity = "VORN,RawSide,R01,1.0";
constexpr const char* kVxi11Identity = "VORN,Vxi11Side,V01,1.0";
constexpr const char* kHislipIdentity = "VORN,HislipSide,H01,1.0";

discovery::Found entry(std::uint16_t rawPort, unsigned methods)
{
    discovery::Found f;
    f.address = {127, 0, 0, 1};
    f.port = rawPort;
    f.methods = methods;
    return f;
}

std::string socketResource(std::uint16_t port) { return "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET"; }
constexpr const char* kInstrResource = "TCPIP0::127.0.0.1::inst0::INSTR";

// One instrument with both links, one of them slow.
enum class Raw { Answers, AnswersSlowly, Refuses };
struct Case {
    const char* name;
    Raw raw;
    bool vxi11Slow;
    bool overVxi11; // the link whose identity counts
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EitherLink : public ::testing::TestWithParam<Case> {};

TEST_P(EitherLink, IdentifiesTheEntryWithoutWaitingForTheOther)
{
    const Case& c = GetParam();
    ScopeBehaviour raw;
    raw.identity = kRawIdentity;
    if (c.raw == Raw::AnswersSlowly) { // about half a second, after VXI-11's answer
        raw.chunkSize = 1;
        raw.pause = 25ms;
    }
    ScopeSimulator rawPort(0, raw);
    const RefusingTcpPort refusing;
    const std::uint16_t rawAt = c.raw == Raw::Refuses ? refusing.port() : rawPort.port();
    ScopeBehaviour vxi11Scope;
    vxi11Scope.identity = kVxi11Identity;
    Vxi11Behaviour vxi11;
    if (c.vxi11Slow)
        vxi11.pause = kSlow;
    Vxi11Server vxi11Server(vxi11, vxi11Scope);
    DiagCapture lines;

    std::vector<discovery::Found> found{entry(rawAt, discovery::Vxi11 | discovery::Mdns)};
    const auto start = Clock::now();
    EXPECT_TRUE(discovery::identify(found, start + kLimit, nullptr, vxi11Server.port()));
    EXPECT_LT(Clock::now() - start, kPrompt) << "waited for the other link";

    ASSERT_TRUE(found[0].identity);
    EXPECT_EQ(*found[0].identity, instrument::parseIdentity(c.overVxi11 ? kVxi11Identity : kRawIdentity));
    EXPECT_EQ(vorn::link::resourceText(found[0].resource), c.overVxi11 ? kInstrResource : socketResource(rawAt));
    // The other link's probe was ended, its connection closed, not left to run on, and
    // what it would say of its end is no fault to show.
    EXPECT_TRUE(vxi11Server.waitConnectionsOpen(0, 10s));
    if (c.raw != Raw::Refuses) {
        EXPECT_EQ(lines.lines(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Probes, EitherLink,
                         ::testing::Values(Case{"RawAnswersVxi11Slow", Raw::Answers, true, false},
                                           Case{"RawRefusesVxi11Answers", Raw::Refuses, false, true},
                                           // The raw socket's answer counts first, as when every probe was waited for.
                                           Case{"RawAnswersAfterVxi11", Raw::AnswersSlowly, false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// An entry that announced a HiSLIP server: asked over HiSLIP at its SRV port, its answer
// counting after the raw port's and before VXI-11's, and listed with that link.
struct HislipCase {
    const char* name;
    bool rawAnswers;
    bool hislipAnswers;
    bool vxi11; // answered the broadcast, and answers
    const char* counts; // "raw", "hislip", "vxi11"; null: no identity
};
void PrintTo(const HislipCase& c, std::ostream* os) { *os << c.name; }

class HislipEntry : public ::testing::TestWithParam<HislipCase> {};

TEST_P(HislipEntry, IsAskedOverHislipAndListedWithThatLink)
{
    const HislipCase& c = GetParam();
    ScopeBehaviour raw;
    raw.identity = kRawIdentity;
    ScopeSimulator rawPort(0, raw);
    const RefusingTcpPort refusing;
    const std::uint16_t rawAt = c.rawAnswers ? rawPort.port() : refusing.port();
    HislipBehaviour hislip;
    hislip.silent = !c.hislipAnswers;
    ScopeBehaviour hislipScope;
    hislipScope.identity = kHislipIdentity;
    HislipServer hislipServer(hislip, hislipScope);
    ScopeBehaviour vxi11Scope;
    vxi11Scope.identity = kVxi11Identity;
    Vxi11Server vxi11Server({}, vxi11Scope);
    DiagCapture lines;

    discovery::Found f = entry(rawAt, discovery::Mdns | (c.vxi11 ? discovery::Vxi11 : 0u));
    f.hislipPort = hislipServer.port();
    std::vector<discovery::Found> found{f};
    // A silent HiSLIP server holds the probes to their limit, VXI-11's answer counting only
    // after it; a shorter limit keeps those cases short.
    const bool prompt = c.rawAnswers || c.hislipAnswers;
    const auto start = Clock::now();
    EXPECT_TRUE(discovery::identify(found, start + (prompt ? kLimit : 1s), nullptr, vxi11Server.port()));
    if (prompt) {
        EXPECT_LT(Clock::now() - start, kPrompt);
    }

    const std::string hislipResource = "TCPIP0::127.0.0.1::hislip0," + std::to_string(hislipServer.port()) + "::INSTR";
    EXPECT_EQ(hislipServer.subAddressesAsked(), std::vector<std::string>{"hislip0"}) << "asked over HiSLIP once";
    const std::string counts = c.counts ? c.counts : "";
    const std::string resource = counts == "raw"     ? socketResource(rawAt)
                                 : counts == "vxi11" ? std::string(kInstrResource)
                                                     : hislipResource;
    EXPECT_EQ(vorn::link::resourceText(found[0].resource), resource);
    if (!c.counts) {
        EXPECT_FALSE(found[0].identity);
        return;
    }
    ASSERT_TRUE(found[0].identity);
    const char* identity = counts == "raw" ? kRawIdentity : counts == "vxi11" ? kVxi11Identity : kHislipIdentity;
    EXPECT_EQ(*found[0].identity, instrument::parseIdentity(identity));
}

INSTANTIATE_TEST_SUITE_P(Probes, HislipEntry,
                         ::testing::Values(HislipCase{"HislipAlone", false, true, false, "hislip"},
                                           HislipCase{"RawCountsFirst", true, true, false, "raw"},
                                           HislipCase{"HislipCountsBeforeVxi11", false, true, true, "hislip"},
                                           HislipCase{"Vxi11WhenHislipIsSilent", false, false, true, "vxi11"},
                                           HislipCase{"NoAnswerListsTheHislipLink", false, false, false, nullptr}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Probes, AnEntryNotYetIdentifiedHoldsThemToTheLimitButNotTheOtherLinkOfOneThatIs)
{
    ScopeBehaviour raw;
    raw.identity = kRawIdentity;
    raw.chunkSize = 1; // about half a second for the answer: VXI-11 has its link made by then
    raw.pause = 20ms;
    ScopeSimulator answering(0, raw);
    Vxi11Behaviour never;
    never.silent = true;
    Vxi11Server neverOverVxi11(never);
    ScopeBehaviour quiet;
    quiet.silent = true;
    ScopeSimulator silent(0, quiet);
    DiagCapture lines;

    std::vector<discovery::Found> found{entry(answering.port(), discovery::Vxi11 | discovery::Mdns),
                                        entry(silent.port(), discovery::Mdns)};
    const auto start = Clock::now();
    bool whole = false;
    Clock::duration took{};
    {
        std::jthread probes([&] {
            whole = discovery::identify(found, start + kLimit, nullptr, neverOverVxi11.port());
            took = Clock::now() - start;
        });
        bool linked = false;
        for (int tries = 0; tries < 150 && !linked; ++tries) { // 3 s
            linked = !neverOverVxi11.devicesAsked().empty();
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(linked) << "the first entry's VXI-11 probe never made its link";
        // Ended once the raw port has answered, while the second entry still waits.
        EXPECT_TRUE(neverOverVxi11.waitConnectionsOpen(0, kPrompt)) << "the identified entry's other probe ran on";
    }
    EXPECT_TRUE(whole);
    EXPECT_GE(took, kLimit - 200ms) << "the first entry's identity ended the wait for the second";

    ASSERT_TRUE(found[0].identity);
    EXPECT_EQ(*found[0].identity, instrument::parseIdentity(kRawIdentity));
    EXPECT_EQ(vorn::link::resourceText(found[0].resource), socketResource(answering.port()));
    EXPECT_FALSE(found[1].identity);
    EXPECT_EQ(vorn::link::resourceText(found[1].resource), socketResource(silent.port()));
}

// Takes connections into its queue and never reads a byte of them.
class NeverAnswering {
public:
    NeverAnswering()
    {
        if (fd_ == sock::kNoSocket)
            throw std::runtime_error("cannot listen on loopback");
    }
    ~NeverAnswering() { sock::closeSocket(fd_); }
    NeverAnswering(const NeverAnswering&) = delete;
    NeverAnswering& operator=(const NeverAnswering&) = delete;
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_ = 0;
    sock::Handle fd_ = sock::bindLoopback(0, true, port_);
};

TEST(Probes, ACancelWhileTheyWaitEndsThemPromptly)
{
    NeverAnswering instrument;
    DiagCapture lines;
    // Its raw port and its portmapper both connect, and then nothing comes.
    std::vector<discovery::Found> found{entry(instrument.port(), discovery::Vxi11 | discovery::Mdns)};
    constexpr std::chrono::milliseconds limit = 30s, cancelAt = 300ms;
    CancelFlag cancel;
    const auto start = Clock::now();
    std::jthread raise([&] {
        std::this_thread::sleep_until(start + cancelAt);
        cancel.request();
    });
    EXPECT_FALSE(discovery::identify(found, start + limit, &cancel, instrument.port()));
    EXPECT_LT(Clock::now() - start, cancelAt + kPrompt) << "the probes ran on towards the limit";
    EXPECT_FALSE(found[0].identity);
    EXPECT_EQ(vorn::link::resourceText(found[0].resource), socketResource(instrument.port()));
}

} // namespace
} // namespace vorn::test
