// vorn::link::Scpiclient over TCP against the simulated oscilloscope on real loopback sockets.

#include "core/link/connection.h"
#include "support/diagcapture.h"
#include "support/loopback_endpoint.h"
#include "support/scope_simulator.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <thread>

namespace {

using vorn::link::Arg;
using vorn::link::Bytes;
using vorn::link::CMD_TYPE;
using vorn::Failure;
using vorn::link::RET_TYPE;
using vorn::link::RunResult;
using vorn::link::Scpiclient;
using vorn::test::DiagCapture;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using namespace std::chrono_literals;

const std::string kIdn = std::string(ScopeSimulator::identityLine());

ScopeBehaviour body(std::string data)
{
    ScopeBehaviour b;
    b.screenBody = std::move(data);
    return b;
}

ScopeBehaviour rawReply(std::string bytes)
{
    ScopeBehaviour b;
    b.reply = std::move(bytes);
    return b;
}

class ScpiclientTcp : public ::testing::Test {
protected:
    // Opens the client on the simulator, optionally with short wait limits.
    void connect(std::optional<std::chrono::milliseconds> idle = std::nullopt)
    {
        if (idle)
            client.reset(
                std::make_unique<vorn::link::tcp::TCPPort>(endpoints(), vorn::link::net::SocketWaits{1s, *idle, 1s}));
        else
            ASSERT_TRUE(client.reset(vorn::link::PORT::TCP, endpoints()));
        ASSERT_TRUE(client.open(0));
    }
    vorn::link::TcpEndpoints endpoints() const { return {vorn::test::loopbackAt(sim.port())}; }
    vorn::link::RunResult screenQuery(vorn::link::RET_TYPE ret = vorn::link::RET_TYPE::RAW_BIN)
    {
        return client.run(vorn::link::CMD_TYPE::STR_ARGS, ret, ":display:data?");
    }

    ScopeSimulator sim;
    vorn::link::Scpiclient client;
};

TEST_F(ScpiclientTcp, ScreenQueryWritesSixteenBytesAndReturnsTheWholeBmp)
{
    connect();
    const auto [ok, data] = screenQuery();
    EXPECT_TRUE(ok);
    EXPECT_EQ(data.size(), 6220854u);
    EXPECT_TRUE(data == ScopeSimulator::screen());
    EXPECT_EQ(sim.received(), std::string(":display:data? \n"));
    EXPECT_EQ(sim.received().size(), 16u);
}

TEST_F(ScpiclientTcp, FramesArgumentsOnTheWire)
{
    const std::string& bmp = ScopeSimulator::screen();
    const struct {
        vorn::link::CMD_TYPE type;
        Arg arg;
        std::string wire;
    } cases[] = {
        {vorn::link::CMD_TYPE::STR_ARGS, Arg(), "CMD \n"},
        {vorn::link::CMD_TYPE::STR_ARGS, Arg("A"), "CMD A\n"},
        {vorn::link::CMD_TYPE::STR_ARGS, Arg(std::vector<std::string>{"A", "B"}), "CMD A,B\n"},
        {vorn::link::CMD_TYPE::STR_ARGS, Arg(5), "CMD 5\n"},
        {vorn::link::CMD_TYPE::STR_ARGS, Arg(-1.5), "CMD -1.5\n"},
        {vorn::link::CMD_TYPE::RAW_BIN_ARG, Arg(Bytes{"HELLO"}), "CMD #15HELLO\n"},
        {vorn::link::CMD_TYPE::RAW_BIN_ARG, Arg(Bytes{""}), "CMD #10\n"},
        {vorn::link::CMD_TYPE::RAW_BIN_ARG, Arg(Bytes{bmp}), "CMD #76220854" + bmp + "\n"},
        {vorn::link::CMD_TYPE::SCPI_BIN_ARG, Arg(Bytes{"#15HELLO"}), "CMD #15HELLO\n"},
    };
    connect();
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_EQ(client.run(c.type, vorn::link::RET_TYPE::NO_RET, "CMD", c.arg), vorn::link::RunResult(""));
        expected += c.wire;
    }
    ASSERT_TRUE(sim.waitReceived(expected.size()));
    EXPECT_TRUE(sim.received() == expected);
}

TEST_F(ScpiclientTcp, RefusedArgumentsSendNothing)
{
    // Beyond what a block header can state; the pages are never touched.
    const std::size_t huge = 1'000'000'000;
    void* pages = ::mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const struct {
        vorn::link::CMD_TYPE type;
        Arg arg;
        std::string line;
        Failure why;
    } cases[] = {
        {vorn::link::CMD_TYPE::RAW_BIN_ARG, Arg("HELLO"), "arg need bytes type!", Failure::BadArgument},
        {vorn::link::CMD_TYPE::SCPI_BIN_ARG, Arg(), "arg need bytes type!", Failure::BadArgument},
        {static_cast<vorn::link::CMD_TYPE>(9), Arg(Bytes{"HELLO"}), "unsupported argument type!", Failure::BadArgument},
        {vorn::link::CMD_TYPE::RAW_BIN_ARG, Arg(Bytes{std::string_view(static_cast<const char*>(pages), huge)}),
         "arg too long for bin head!", Failure::ArgumentTooLong},
    };
    client = vorn::link::Scpiclient(true);
    connect();
    for (const auto& c : cases) {
        DiagCapture cap;
        EXPECT_EQ(client.run(c.type, vorn::link::RET_TYPE::NO_RET, "CMD", c.arg), vorn::link::RunResult(c.why));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line});
    }
    ::munmap(pages, huge);
    ASSERT_TRUE(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::NO_RET, "SYNC").ok());
    ASSERT_TRUE(sim.waitReceived(6));
    EXPECT_EQ(sim.received(), "SYNC \n");
}

TEST_F(ScpiclientTcp, ReadsDefiniteLengthBlocks)
{
    ScopeBehaviour trickle = body("HELLO");
    trickle.chunkSize = 1; // the header arrives split over many reads
    trickle.pause = 2ms;
    const struct {
        const char* name;
        ScopeBehaviour behaviour;
        vorn::link::RET_TYPE ret;
        vorn::link::RunResult result;
    } cases[] = {
        {"raw", body("HELLO"), vorn::link::RET_TYPE::RAW_BIN, vorn::link::RunResult("HELLO")},
        {"with header", body("HELLO"), vorn::link::RET_TYPE::SCPI_BIN, vorn::link::RunResult("#15HELLO")},
        {"zero bytes", body(""), vorn::link::RET_TYPE::RAW_BIN, vorn::link::RunResult("")},
        {"zero bytes with header", body(""), vorn::link::RET_TYPE::SCPI_BIN, vorn::link::RunResult("#10")},
        {"one byte per send", trickle, vorn::link::RET_TYPE::SCPI_BIN, vorn::link::RunResult("#15HELLO")},
    };
    connect();
    for (const auto& c : cases) {
        sim.setBehaviour(c.behaviour);
        EXPECT_EQ(screenQuery(c.ret), c.result) << c.name;
    }
    // Nothing of these replies is left over for the next command.
    sim.setBehaviour({});
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"), vorn::link::RunResult(kIdn));
}

// The simulator holds the LF back until the client's debug line for its read of the five
// data bytes, so the LF can only come in a later read; the lines show each read.
TEST_F(ScpiclientTcp, ReadsTheLfAfterABlockFromALaterTransfer)
{
    ScopeBehaviour lfApart = body("HELLO");
    lfApart.holdLf = true;
    sim.setBehaviour(lfApart);
    client = vorn::link::Scpiclient(true);
    connect();
    DiagCapture cap([&](std::string_view line) {
        if (line == "True 5")
            sim.releaseLf();
    });
    EXPECT_EQ(screenQuery(), vorn::link::RunResult("HELLO"));
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"send cmd: True ,  16 bytes", "5", "True 5", "0 5", "True 1",
                                                     "5 5", "recv data: True ,  5 bytes"}));
    sim.setBehaviour({});
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"), vorn::link::RunResult(kIdn));
}

// Reads land straight in the block's buffer, never zero-filled first: a block beyond the
// reservation (8 MiB), in sends that cut across the 32 KiB reads, comes back byte for byte.
TEST_F(ScpiclientTcp, ALargeBlockInOddSendsArrivesWhole)
{
    std::string pattern(9u << 20, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(1 + i % 251); // no zeros, so a zero-filled gap shows
    ScopeBehaviour odd = body(pattern);
    odd.chunkSize = 32768 + 7;
    sim.setBehaviour(odd);
    connect();
    const auto [ok, data] = screenQuery();
    EXPECT_TRUE(ok);
    EXPECT_EQ(data.size(), pattern.size());
    EXPECT_TRUE(data == pattern);
}

TEST_F(ScpiclientTcp, MalformedBlockHeaderIsAFailedRead)
{
    // The reply, and the header bytes the failure reports as seen.
    const std::pair<const char*, const char*> replies[] = {
        {"X5HELLO\n", "X5HELLO\n"}, // no "#": printable text, then a line end
        {"#A5HELLO\n", "#A"},    // length count not a digit
        {"#2x5HELLO\n", "#2x5"}, // length digits not decimal
        {"#2 5HELLO\n", "#2 5"},
    };
    for (const auto& [reply, seen] : replies) {
        sim.setBehaviour(rawReply(reply));
        connect();
        DiagCapture cap;
        EXPECT_EQ(screenQuery(), vorn::link::RunResult(Failure::NotABlock, "", seen)) << reply;
        EXPECT_TRUE(cap.contains("had error in get bin head")) << reply;
        EXPECT_TRUE(client.isclosed());
    }
}

TEST_F(ScpiclientTcp, BlockWithNothingAfterItFailsWhenTheIdleWaitPasses)
{
    ScopeBehaviour noLf = body("HELLO");
    noLf.sendLf = false;
    sim.setBehaviour(noLf);
    connect(300ms);
    // The block waits in the client's socket before the read starts, so only the missing
    // LF meets the short idle limit, however slow the simulator is to answer.
    ASSERT_TRUE(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::NO_RET, ":display:data?").ok());
    ASSERT_TRUE(sim.waitRepliesSent(1));
    DiagCapture cap;
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::RAW_BIN, "NOOP"),
              vorn::link::RunResult(Failure::NoReply, "HELLO", "0.3 s"));
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"you have exception in tcp recving", "port is closed!"}));
    EXPECT_TRUE(client.isclosed());
}

TEST_F(ScpiclientTcp, PeerClosingMidBlockGivesTheBytesSoFarAndTheLinkOpensAgain)
{
    ScopeBehaviour cut;
    cut.closeAfter = 100000;
    cut.chunkSize = 30000;
    sim.setBehaviour(cut);
    connect();
    DiagCapture cap;
    const auto [ok, data] = screenQuery();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(data == ScopeSimulator::screen().substr(0, 100000 - 9)); // 9 header bytes
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"port is closed!"});
    EXPECT_TRUE(client.isclosed());

    sim.setBehaviour({});
    ASSERT_TRUE(client.open(0));
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"), vorn::link::RunResult(kIdn));
}

TEST_F(ScpiclientTcp, DeclaredLengthIsNotAReservation)
{
    const std::string megabyte(1 << 20, 'x');
    ScopeBehaviour liar = rawReply("#9999999999" + megabyte);
    liar.closeAfter = 11 + megabyte.size();
    sim.setBehaviour(liar);
    connect();
    const auto [ok, data] = screenQuery();
    EXPECT_FALSE(ok);
    EXPECT_EQ(data.size(), megabyte.size());
    EXPECT_LE(data.capacity(), 9u * megabyte.size()); // the bounded reservation, not a gigabyte
}

TEST_F(ScpiclientTcp, TextRepliesKeepCrDropWhatFollowsTheLfAndStayValidUtf8)
{
    connect();
    const struct {
        std::string reply;
        std::string text;
    } cases[] = {
        {"1.5\r\nEXTRA", "1.5\r"},
        {"\xFF"
         "1.5\n",
         "\xEF\xBF\xBD"
         "1.5"},
        {"\xE6\xB8\xA9\xE5\xBA\xA6\n", "\xE6\xB8\xA9\xE5\xBA\xA6"},
    };
    for (const auto& c : cases) {
        sim.setBehaviour(rawReply(c.reply));
        EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "MEAS?"), vorn::link::RunResult(c.text));
    }
    ScopeBehaviour blockThenMore = body("HELLO");
    blockThenMore.trailing = "XYZ\n";
    sim.setBehaviour(blockThenMore);
    EXPECT_EQ(screenQuery(), vorn::link::RunResult("HELLO"));
    sim.setBehaviour({});
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"), vorn::link::RunResult(kIdn));
}

// Without its LF a text reply is incomplete: the instrument went away mid-answer.
TEST_F(ScpiclientTcp, TextReplyCutOffBeforeItsLfFails)
{
    for (const std::size_t pieces : {0u, 1u}) {
        ScopeBehaviour cut = rawReply("1.5E-3");
        cut.closeAfter = 6;
        cut.chunkSize = pieces; // 1: a byte per send, so the close comes after several reads
        sim.setBehaviour(cut);
        connect();
        DiagCapture cap;
        const vorn::link::RunResult r = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "MEAS?");
        EXPECT_EQ(r, vorn::link::RunResult(Failure::PeerClosed, "1.5E-3")) << pieces;
        EXPECT_TRUE(client.isclosed());
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"port is closed!"});
    }
}

TEST_F(ScpiclientTcp, NoRetReadsNothingAndTheReplyWaitsForTheNextReader)
{
    connect();
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::NO_RET, "*IDN?"), vorn::link::RunResult(""));
    // A command the simulator does not answer: the pending identity is what gets read.
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "NOOP"), vorn::link::RunResult(kIdn));
}

TEST_F(ScpiclientTcp, UnknownReturnTypeStillSendsTheCommand)
{
    connect();
    DiagCapture cap;
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, static_cast<vorn::link::RET_TYPE>(7), ":display:data?"),
              vorn::link::RunResult(Failure::BadArgument));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"unsupported return type!"});
    ASSERT_TRUE(sim.waitReceived(16));
}

// No read asks for more than 32 KiB, on TCP as on USB (usb_path_test.cpp): a megabyte
// that is there all at once still comes in reads of at most that size, as the debug line
// of each read shows.
TEST_F(ScpiclientTcp, AReadAsksForAtMost32KiB)
{
    sim.setBehaviour(body(std::string(1 << 20, 'x')));
    client = vorn::link::Scpiclient(true);
    connect();
    std::size_t largest = 0;
    DiagCapture cap([&](std::string_view line) {
        if (line.starts_with("True "))
            largest = std::max<std::size_t>(largest, std::stoul(std::string(line.substr(5))));
    });
    ASSERT_TRUE(screenQuery().ok());
    EXPECT_GT(largest, 0u);
    EXPECT_LE(largest, 32768u);
}

// An echoed command header before the block is skipped; --debug names it.
TEST_F(ScpiclientTcp, AnEchoedHeaderBeforeTheBlockIsSkippedAndNamed)
{
    sim.setBehaviour(rawReply(":DISP:DATA #15HELLO\n"));
    client = vorn::link::Scpiclient(true);
    connect();
    DiagCapture cap;
    EXPECT_EQ(screenQuery(), vorn::link::RunResult("HELLO"));
    EXPECT_TRUE(cap.contains("reply reader: skipped before the block: \":DISP:DATA \""))
        << ::testing::PrintToString(cap.lines());
}

TEST_F(ScpiclientTcp, DebugLinesComeInOrder)
{
    sim.setBehaviour(body(std::string(1000, 'x')));
    client = vorn::link::Scpiclient(true);
    connect();
    DiagCapture cap;
    EXPECT_TRUE(screenQuery().ok());
    // The whole reply comes in one send, so the data read takes the 1000 bytes and the LF.
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"send cmd: True ,  16 bytes", "1000", "True 1001", "0 1000",
                                                     "recv data: True ,  1000 bytes"}));

    client.close();
    cap.clear();
    EXPECT_EQ(screenQuery(), vorn::link::RunResult(Failure::NotOpen));
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"there is no connection", "send cmd: False ,  0 bytes"}));
}

TEST(Scpiclient, FreshClientHoldsTheNullPort)
{
    DiagCapture cap;
    vorn::link::Scpiclient client;
    EXPECT_TRUE(client.connections().empty());
    EXPECT_FALSE(client.open(0));
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"), vorn::link::RunResult(Failure::NotOpen));
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(ScpiclientTcp, ResetWithAnUnknownKindClosesButKeepsThePort)
{
    connect();
    EXPECT_FALSE(client.reset(7, vorn::link::usb::Matchers{}));
    EXPECT_TRUE(client.isclosed());
    EXPECT_EQ(client.connections(), std::vector<std::string>{"127.0.0.1:" + std::to_string(sim.port())});
    ASSERT_TRUE(sim.waitClientCloses(1));
    EXPECT_TRUE(sim.clientCloses()[0]);
    ASSERT_TRUE(client.open(0));
    EXPECT_EQ(client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?"), vorn::link::RunResult(kIdn));

    // A list of the other kind gives a port with no endpoints.
    EXPECT_TRUE(client.reset(vorn::link::PORT::TCP, vorn::link::usb::Matchers{}));
    EXPECT_TRUE(client.connections().empty());
}

} // namespace
