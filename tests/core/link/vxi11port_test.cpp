// vorn::link::vxi11::Vxi11Port through the client against our VXI-11 server (tests/support) over
// real loopback sockets: the portmapper's answer, the link made and destroyed, the screen
// as the block reader sees it over a raw socket, and the faults of a real bench.

#include "core/capture/capture.h"
#include "core/instrument/identity.h"
#include "core/link/factory.h"
#include "core/link/identify.h"
#include "core/link/vxi11/vxi11port.h"
#include "support/diagcapture.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"
#include "support/vxi11_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

namespace {

using vorn::Failure;
using vorn::link::CMD_TYPE;
using vorn::link::RET_TYPE;
using vorn::link::Scpiclient;
using vorn::link::Vxi11Link;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using vorn::test::Vxi11Behaviour;
using vorn::test::Vxi11Server;
using namespace std::chrono_literals;

Vxi11Link at(const Vxi11Server& server, vorn::link::net::SocketWaits waits = vorn::link::net::kDefaultTcpWaits)
{
    return {vorn::test::loopbackAt(server.port()), "inst0", waits};
}

vorn::link::RunResult screen(Scpiclient& client)
{
    return client.run(CMD_TYPE::STR_ARGS, RET_TYPE::RAW_BIN, ":display:data?");
}

TEST(Vxi11Port, ReadsTheIdentityAndTheScreenAsOverARawSocket)
{
    Vxi11Server server;
    Scpiclient client;
    ASSERT_TRUE(vorn::link::connect(client, at(server)));
    EXPECT_EQ(client.connections(), std::vector<std::string>{"TCPIP0::127.0.0.1::inst0::INSTR"});
    EXPECT_EQ(server.devicesAsked(), std::vector<std::string>{"inst0"});
    const auto idn = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?");
    ASSERT_TRUE(idn);
    EXPECT_EQ(idn.value, ScopeSimulator::identityLine());
    const auto shot = screen(client);
    ASSERT_TRUE(shot) << shot.detail;
    EXPECT_TRUE(shot.value == ScopeSimulator::screen()) << shot.value.size() << " bytes";
    // The instrument is given our reply limit for its own waits.
    EXPECT_EQ(server.lastIoTimeout(), vorn::link::waits::kTcpIdle);
    EXPECT_EQ(server.lastLockTimeout(), vorn::link::waits::kTcpIdle);
    EXPECT_EQ(server.received(), "*IDN? \n:display:data? \n");
    client.close();
    EXPECT_TRUE(client.isclosed());
    EXPECT_EQ(server.linksDestroyed(), 1u);
    EXPECT_TRUE(server.waitConnectionsOpen(0, 5s));
}

// What the capture saves is the same, byte for byte, over either link.
TEST(Vxi11Port, TheCaptureSavesTheSameFileAsOverARawSocket)
{
    Vxi11Server server;
    Scpiclient client;
    ASSERT_TRUE(vorn::link::connect(client, at(server)));
    const auto fetched = vorn::capture::fetch(client);
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(fetched.value == ScopeSimulator::screen());
}

struct Fault {
    const char* what;
    Vxi11Behaviour behaviour;
    Failure opened;              // None: the link opens
    Failure read;                // of the screen; None: it comes whole
    std::string detail = {};     // a piece of the failure's detail
};

// CTest names each case by its row.
void PrintTo(const Fault& f, std::ostream* out) { *out << f.what; }

class Vxi11Faults : public ::testing::TestWithParam<Fault> {};

TEST_P(Vxi11Faults, EndAsTheyShouldAndLeaveTheLinkClosed)
{
    const Fault& f = GetParam();
    Vxi11Server server(f.behaviour);
    Scpiclient client;
    const auto started = std::chrono::steady_clock::now();
    const vorn::Status opened = vorn::link::connect(client, at(server, {2s, 600ms, 2s}));
    EXPECT_EQ(opened.why, f.opened) << opened.detail;
    if (!opened) {
        EXPECT_NE(opened.detail.find(f.detail), std::string::npos) << opened.detail;
        EXPECT_TRUE(client.isclosed());
        return;
    }
    const auto shot = screen(client);
    EXPECT_EQ(shot.why, f.read) << shot.detail;
    if (shot) {
        EXPECT_TRUE(shot.value == ScopeSimulator::screen()) << shot.value.size() << " bytes";
        return;
    }
    EXPECT_NE(shot.detail.find(f.detail), std::string::npos) << shot.detail;
    EXPECT_TRUE(client.isclosed());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the limit did not hold";
}

Vxi11Behaviour with(void (*set)(Vxi11Behaviour&))
{
    Vxi11Behaviour b;
    set(b);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Bench, Vxi11Faults,
    ::testing::Values(Fault{"ManySmallFragmentsAndReadPieces", with([](Vxi11Behaviour& b) {
                                b.fragment = 1000;
                                b.readPiece = 50000;
                            }),
                            Failure::None, Failure::None},
                      Fault{"AMaxRecvSizeOf1KiB", with([](Vxi11Behaviour& b) { b.maxRecvSize = 1024; }), Failure::None,
                            Failure::None},
                      Fault{"TheServerClosesMidReply", with([](Vxi11Behaviour& b) {
                                b.readPiece = 65536;
                                b.closeAfter = 3'000'000;
                            }),
                            Failure::None, Failure::PeerClosed},
                      Fault{"CreateLinkRefusedAsLocked", with([](Vxi11Behaviour& b) { b.createError = 11; }),
                            Failure::InstrumentRefused, Failure::None,
                            "device locked by another link (VXI-11 error 11)"},
                      Fault{"CreateLinkRefusedAsNotAccessible", with([](Vxi11Behaviour& b) { b.createError = 3; }),
                            Failure::InstrumentRefused, Failure::None, "device not accessible (VXI-11 error 3)"},
                      Fault{"AServerThatNeverAnswers", with([](Vxi11Behaviour& b) { b.silent = true; }), Failure::None,
                            Failure::NoReply},
                      Fault{"APortmapperThatDoesNotKnowTheProgram",
                            with([](Vxi11Behaviour& b) { b.registered = false; }), Failure::NoService, Failure::None},
                      Fault{"DeviceReadAnswersAnIoError", with([](Vxi11Behaviour& b) { b.readError = 17; }),
                            Failure::None, Failure::InstrumentRefused, "I/O error (VXI-11 error 17)"},
                      Fault{"DeviceReadAnswersItsIoTimeout", with([](Vxi11Behaviour& b) { b.readError = 15; }),
                            Failure::None, Failure::NoReply,
                            "0.6 s"}), // the I/O timeout it was given, for the failure's words
    [](const ::testing::TestParamInfo<Fault>& row) { return std::string(row.param.what); });

// A command longer than the instrument takes in one call goes in pieces, END on the last
// only: the instrument sees one message, LFs in its block data and all.
TEST(Vxi11Port, AWriteGoesInPiecesNoLargerThanTheInstrumentTakes)
{
    Vxi11Behaviour small;
    small.maxRecvSize = 1024;
    Vxi11Server server(small);
    Scpiclient client;
    ASSERT_TRUE(vorn::link::connect(client, at(server)));
    std::string data(5000, 'x');
    for (std::size_t i = 700; i < data.size(); i += 900)
        data[i] = '\n';
    const auto sent = client.run(CMD_TYPE::RAW_BIN_ARG, RET_TYPE::NO_RET, ":data", vorn::link::Bytes{data});
    ASSERT_TRUE(sent);
    const auto idn = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::STRING, "*IDN?");
    EXPECT_EQ(idn.value, ScopeSimulator::identityLine()) << "the long message ended where its END was";
    EXPECT_LE(server.largestWrite(), 1024u);
    EXPECT_EQ(server.received(), ":data #45000" + data + "\n*IDN? \n");
    const std::vector<std::string> messages = server.messages();
    ASSERT_EQ(messages.size(), 2u) << "one message per END";
    EXPECT_TRUE(messages[0] == ":data #45000" + data + "\n");
    EXPECT_EQ(messages[1], "*IDN? \n");
}

// An instrument whose answers make no progress (a write taken as 0 bytes, reads with
// neither data nor END, each at once) would be asked for ever: the command fails instead,
// and the link is dropped.
struct NoProgress {
    const char* what;
    Vxi11Behaviour behaviour;
    RET_TYPE ret;
    std::string detail;
    std::string line;
};

void PrintTo(const NoProgress& f, std::ostream* out) { *out << f.what; }

class Vxi11NoProgress : public ::testing::TestWithParam<NoProgress> {};

TEST_P(Vxi11NoProgress, FailsInsteadOfAskingForEver)
{
    const NoProgress& f = GetParam();
    auto server = std::make_unique<Vxi11Server>(f.behaviour);
    Scpiclient client;
    ASSERT_TRUE(vorn::link::connect(client, at(*server)));
    vorn::test::DiagCapture cap;
    auto run = std::async(std::launch::async, [&] { return client.run(CMD_TYPE::STR_ARGS, f.ret, ":display:data?"); });
    if (run.wait_for(20s) != std::future_status::ready) {
        server.reset(); // the command then ends with the connection
        FAIL() << "still asking after 20 s";
    }
    const auto got = run.get();
    EXPECT_EQ(got.why, Failure::ProtocolError);
    EXPECT_EQ(got.detail, f.detail);
    EXPECT_TRUE(client.isclosed());
    EXPECT_TRUE(cap.contains(f.line)) << f.line;
}

INSTANTIATE_TEST_SUITE_P(
    Bench, Vxi11NoProgress,
    ::testing::Values(NoProgress{"AWriteTakenAsNoBytes", with([](Vxi11Behaviour& b) { b.takesNothing = true; }),
                                 RET_TYPE::NO_RET, "the instrument took none of the bytes",
                                 "you have exception in vxi-11 sending"},
                      NoProgress{"ReadsThatBringNothing", with([](Vxi11Behaviour& b) { b.readsEmpty = true; }),
                                 RET_TYPE::RAW_BIN, "the instrument's reads bring neither data nor END",
                                 "you have exception in vxi-11 recving"}),
    [](const ::testing::TestParamInfo<NoProgress>& row) { return std::string(row.param.what); });

// Only END ends a message: a "#0" block, whose end is the message's, comes whole over
// replies whose other reason bits (the request's count, the termination character) say
// nothing of it.
class Vxi11ShortReads : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Vxi11ShortReads, DoNotEndAnIndefiniteBlock)
{
    std::string body(300'000, 'v');
    for (std::size_t i = 0; i < body.size(); i += 4099)
        body[i] = static_cast<char>('a' + i % 26);
    ScopeBehaviour indefinite;
    indefinite.reply = "#0" + body + "\n";
    Vxi11Behaviour pieces;
    pieces.readPiece = 64 * 1024;
    pieces.shortReason = GetParam();
    Vxi11Server server(pieces, indefinite);
    Scpiclient client;
    ASSERT_TRUE(vorn::link::connect(client, at(server)));
    const auto shot = screen(client);
    ASSERT_TRUE(shot) << shot.detail;
    EXPECT_EQ(shot.value.size(), body.size());
    EXPECT_TRUE(shot.value == body);
}

std::string reasonName(const ::testing::TestParamInfo<std::uint32_t>& row)
{
    const char* const names[] = {"", "RequestCount", "TermChar", "RequestCountAndTermChar"};
    return names[row.param];
}

INSTANTIATE_TEST_SUITE_P(Reasons, Vxi11ShortReads, ::testing::Values(1u, 2u, 3u), reasonName);

// A cancel ends a read under way at once; no byte after it is taken, and the instrument
// serves the next link as before.
TEST(Vxi11Port, ACancelMidReadEndsItAtOnceAndTheNextLinkWorks)
{
    Vxi11Behaviour slow;
    slow.readPiece = 256 * 1024;
    slow.pause = 200ms;
    Vxi11Server server(slow);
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
    ASSERT_TRUE(vorn::link::connect(client, at(server)));
    const auto shot = screen(client);
    EXPECT_EQ(shot.why, Failure::Cancelled);
    ASSERT_TRUE(raised);
    EXPECT_LT(std::chrono::steady_clock::now() - *raised, 150ms);
    EXPECT_LT(shot.value.size(), ScopeSimulator::screen().size());
    EXPECT_TRUE(client.isclosed());

    server.setBehaviour({});
    Scpiclient again;
    ASSERT_TRUE(vorn::link::connect(again, at(server)));
    const auto next = screen(again);
    ASSERT_TRUE(next) << next.detail;
    EXPECT_TRUE(next.value == ScopeSimulator::screen());
}

// The identity, as the capture session and the search ask it.
TEST(Vxi11Port, TheIdentityIsAskedAsOverASocket)
{
    ScopeBehaviour named;
    named.identity = "MAKER,MODEL,SN9,2.0";
    Vxi11Server server({}, named);
    Scpiclient client;
    ASSERT_TRUE(vorn::link::connect(client, at(server)));
    const auto identity = vorn::link::askIdentity(client);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity.value.serial, "SN9");
}

TEST(Vxi11Port, AFailedOpenSaysWhichResource)
{
    Vxi11Behaviour refusing;
    refusing.createError = 3;
    Vxi11Server server(refusing);
    vorn::test::DiagCapture cap;
    vorn::link::vxi11::Vxi11Port port(vorn::test::loopbackAt(server.port()), "inst7");
    EXPECT_FALSE(port.open(0));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"cannot open TCPIP0::127.0.0.1::inst7::INSTR"});
    EXPECT_EQ(server.devicesAsked(), std::vector<std::string>{"inst7"});
    EXPECT_FALSE(port.open(1));
    EXPECT_TRUE(port.isclosed());
}

} // namespace
