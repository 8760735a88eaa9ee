// The HiSLIP link through the client against our HiSLIP server (tests/support) over real
// loopback sockets: a long command, the identity and the screen under each of the server's
// faults, and a cancel mid-reply after which the same instrument serves a whole screen.

#include "core/link/factory.h"
#include "support/diagcapture.h"
#include "support/hislip_server.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace {

using vorn::Failure;
using vorn::link::CMD_TYPE;
using vorn::link::HislipLink;
using vorn::link::RET_TYPE;
using vorn::link::Scpiclient;
using vorn::test::HislipBehaviour;
using vorn::test::HislipServer;
using vorn::test::ScopeSimulator;
using namespace std::chrono_literals;
namespace hs = vorn::test::hislip;

HislipLink at(const HislipServer& server, vorn::link::net::SocketWaits waits = vorn::link::net::kDefaultTcpWaits,
              std::string subAddress = "hislip0")
{
    return {vorn::test::loopbackAt(server.port()), std::move(subAddress), waits};
}

vorn::link::RunResult screen(Scpiclient& client)
{
    return client.run(CMD_TYPE::STR_ARGS, RET_TYPE::RAW_BIN, ":display:data?");
}

// Several hundred bytes, LFs inside, as a block: more than one message of a small maximum.
std::string longData()
{
    std::string data(700, 'x');
    for (std::size_t i = 90; i < data.size(); i += 150)
        data[i] = '\n';
    return data;
}

struct Fault {
    const char* what;
    HislipBehaviour behaviour;
    Failure opened;          // None: the link opens
    Failure read;            // of the identity, then the screen; None: both come whole
    std::string detail = {}; // a piece of the failure's detail
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.what; }

class HislipFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(HislipFaults, EndAsTheyShouldAndLeaveTheLinkClosed)
{
    const Fault& f = GetParam();
    HislipServer server(f.behaviour);
    Scpiclient client;
    vorn::test::DiagCapture cap;
    // The connect wait far shorter than the reply limit: a failed open must not take the latter.
    const vorn::link::net::SocketWaits waits{1s, 4s, 2s};
    const auto started = std::chrono::steady_clock::now();
    const vorn::Status opened = vorn::link::connect(client, at(server, waits));
    EXPECT_EQ(opened.why, f.opened) << opened.detail;
    if (!opened) {
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "within the connect wait";
        EXPECT_NE(opened.detail.find(f.detail), std::string::npos) << opened.detail;
        EXPECT_TRUE(client.isclosed());
        EXPECT_TRUE(
            cap.contains("cannot open TCPIP0::127.0.0.1::hislip0," + std::to_string(server.port()) + "::INSTR"));
        return;
    }
    const std::string data = longData();
    ASSERT_TRUE(client.run(CMD_TYPE::RAW_BIN_ARG, RET_TYPE::NO_RET, ":data", vorn::link::Bytes{data}));
    const auto idn = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?");
    vorn::Status read = vorn::statusOf(idn);
    if (idn) {
        EXPECT_EQ(idn.value, ScopeSimulator::identityLine());
        const auto shot = screen(client);
        read = vorn::statusOf(shot);
        if (shot) {
            EXPECT_TRUE(shot.value == ScopeSimulator::screen()) << shot.value.size() << " bytes";
        }
    }
    // The server took the command whole before it took the query.
    ASSERT_FALSE(server.messages().empty());
    EXPECT_TRUE(server.messages()[0] == ":data #3700" + data + "\n") << "the long command whole, as one message";
    for (const vorn::test::HislipMessage& m : server.received())
        if (!m.async && (m.type == hs::Data || m.type == hs::DataEnd)) {
            EXPECT_LE(m.length + hs::kHeaderSize, f.behaviour.maxMessageSize) << "a message over the instrument's size";
        }
    EXPECT_EQ(read.why, f.read) << read.detail;
    if (read)
        return;
    EXPECT_NE(read.detail.find(f.detail), std::string::npos) << read.detail;
    EXPECT_TRUE(client.isclosed());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << "the reply limit did not hold";
}

HislipBehaviour with(void (*set)(HislipBehaviour&))
{
    HislipBehaviour b;
    set(b);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Server, HislipFaults,
    ::testing::Values(Fault{"ASmallMaximumMessageSize", with([](HislipBehaviour& b) { b.maxMessageSize = 64; }),
                            Failure::None, Failure::None},
                      Fault{"AReplyInManySmallDataMessages", with([](HislipBehaviour& b) { b.dataPiece = 997; }),
                            Failure::None, Failure::None},
                      Fault{"AStaleReplyBeforeEachRealOne",
                            with([](HislipBehaviour& b) { b.staleReply = "STALE,REPLY\n"; }), Failure::None,
                            Failure::None},
                      Fault{"OverlapModePreferred", with([](HislipBehaviour& b) { b.preferOverlap = true; }),
                            Failure::None, Failure::None},
                      Fault{"AnErrorForTheQuery", with([](HislipBehaviour& b) { b.queryError = 2; }), Failure::None,
                            Failure::InstrumentRefused, "unrecognized control code (HiSLIP error 2)"},
                      Fault{"AFatalErrorForTheQuery", with([](HislipBehaviour& b) { b.queryFatal = 0; }), Failure::None,
                            Failure::InstrumentRefused, "unidentified error (HiSLIP fatal error 0)"},
                      Fault{"EncryptionRequired", with([](HislipBehaviour& b) { b.encryptionRequired = true; }),
                            Failure::InstrumentRefused, Failure::None, "TLS and SASL are not built"},
                      Fault{"AnUnknownSubAddress", with([](HislipBehaviour& b) { b.subAddress = "hislip3"; }),
                            Failure::InstrumentRefused, Failure::None, "sub-address hislip0"},
                      Fault{"AServerThatNeverAnswers", with([](HislipBehaviour& b) { b.silent = true; }), Failure::None,
                            Failure::NoReply},
                      Fault{"TheServerClosesMidReply", with([](HislipBehaviour& b) { b.closeAfter = 3'000'000; }),
                            Failure::None, Failure::PeerClosed}),
    [](const ::testing::TestParamInfo<Fault>& row) { return std::string(row.param.what); });

// A cancel mid-reply clears the device on the asynchronous channel before the link ends;
// the next link to the same instrument takes a whole screen, nothing of the cancelled one.
TEST(HislipLink, ACancelMidReplyClearsTheDeviceAndTheNextCaptureIsWhole)
{
    HislipBehaviour small;
    small.dataPiece = 4096; // many messages: the cancel comes while most are still to go
    HislipServer server(small);
    vorn::CancelFlag cancel;
    Scpiclient client;
    client.watch(&cancel);
    std::optional<std::chrono::steady_clock::time_point> raised;
    client.setProgress([&](std::size_t received, std::size_t) {
        if (received > 0 && !raised) {
            raised = std::chrono::steady_clock::now();
            cancel.request();
        }
    });
    vorn::test::DiagCapture cap;
    ASSERT_TRUE(vorn::link::connect(client, at(server)));
    const auto shot = screen(client);
    EXPECT_EQ(shot.why, Failure::Cancelled) << shot.detail;
    ASSERT_TRUE(raised);
    EXPECT_LT(shot.value.size(), ScopeSimulator::screen().size());
    EXPECT_TRUE(client.isclosed());
    EXPECT_EQ(server.deviceClears(), 1u);
    EXPECT_EQ(server.timesReceived(hs::DeviceClearComplete), 1u) << "the clear sequence completed";

    Scpiclient again;
    ASSERT_TRUE(vorn::link::connect(again, at(server)));
    const auto next = screen(again);
    ASSERT_TRUE(next) << next.detail;
    EXPECT_TRUE(next.value == ScopeSimulator::screen()) << next.value.size() << " bytes";
    const auto idn = again.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?");
    EXPECT_EQ(idn.value, ScopeSimulator::identityLine()) << "nothing left over of the screen";
}

} // namespace
