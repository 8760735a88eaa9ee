// The HiSLIP test server against a client scripted here byte by byte on real loopback
// sockets: the session's opening, replies and their MessageIDs, the device clear, and each
// fault its behaviour offers, as the link's tests will meet them.

#include "support/hislip_server.h"
#include "support/tcp_helpers.h"

#include "core/bigendian.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace vorn::test;
using namespace std::chrono_literals;
namespace hs = vorn::test::hislip;

struct Msg {
    std::uint8_t type = 0;
    std::uint8_t control = 0;
    std::uint32_t parameter = 0;
    std::string payload;
};

std::string size64(std::uint64_t v)
{
    std::string out;
    vorn::be::append32(out, static_cast<std::uint32_t>(v >> 32));
    vorn::be::append32(out, static_cast<std::uint32_t>(v));
    return out;
}

// One TCP connection to the server, speaking the header as the standard lays it out.
class Channel {
public:
    explicit Channel(std::uint16_t port) : fd_(connectRaw(port)) {}
    ~Channel() { sock::closeSocket(fd_); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void send(std::uint8_t type, std::uint8_t control, std::uint32_t parameter, const std::string& payload = {})
    {
        std::string m = "HS";
        m += static_cast<char>(type);
        m += static_cast<char>(control);
        vorn::be::append32(m, parameter);
        m += size64(payload.size());
        raw(m + payload);
    }
    void raw(const std::string& bytes)
    {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // The next message, or nothing once the stream ends or the limit passes first.
    std::optional<Msg> read(std::chrono::milliseconds limit = 10s)
    {
        if (!fill(16, limit))
            return std::nullopt;
        Msg m{static_cast<std::uint8_t>(in_[2]), static_cast<std::uint8_t>(in_[3]), vorn::be::read(in_, 4, 4), {}};
        const std::size_t length =
            static_cast<std::size_t>(std::uint64_t{vorn::be::read(in_, 8, 4)} << 32 | vorn::be::read(in_, 12, 4));
        EXPECT_EQ(in_.substr(0, 2), "HS");
        if (!fill(16 + length, limit))
            return std::nullopt;
        m.payload = in_.substr(16, length);
        in_.erase(0, 16 + length);
        return m;
    }
    // True once the server has ended the stream within the limit.
    bool endsWithin(std::chrono::milliseconds limit) { return !fill(in_.size() + 1, limit) && ended_; }
    std::size_t bytesTaken() const { return taken_; }

private:
    bool fill(std::size_t bytes, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (in_.size() < bytes) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || !waitReadable(fd_, left))
                return false;
            char buf[65536];
            const std::ptrdiff_t n = sock::receive(fd_, buf, sizeof buf);
            if (n == sock::kNothingYet)
                continue;
            if (n <= 0) {
                ended_ = true;
                return false;
            }
            in_.append(buf, static_cast<std::size_t>(n));
            taken_ += static_cast<std::size_t>(n);
        }
        return true;
    }
    sock::Handle fd_;
    std::string in_;
    std::size_t taken_ = 0;
    bool ended_ = false;
};

// A session opened as a client does: Initialize, AsyncInitialize, AsyncMaximumMessageSize.
struct Session {
    Channel sync;
    Channel async;
    Msg initialized;
    Msg asyncInitialized;
    std::uint64_t serverMaximum = 0;
    std::uint32_t nextId = hs::kFirstMessageId;

    explicit Session(const HislipServer& server, std::uint64_t clientMaximum = 1 << 20, std::string sub = "hislip0")
        : sync(server.port()),
          async(server.port())
    {
        sync.send(hs::Initialize, 0, std::uint32_t{hs::kVersion} << 16 | ('Z' << 8 | 'Z'), sub);
        initialized = sync.read().value_or(Msg{0xff, 0, 0, {}});
        if (initialized.type != hs::InitializeResponse)
            return;
        async.send(hs::AsyncInitialize, 0, initialized.parameter & 0xffff);
        asyncInitialized = async.read().value_or(Msg{0xff, 0, 0, {}});
        async.send(hs::AsyncMaximumMessageSize, 0, 0, size64(clientMaximum));
        const std::optional<Msg> size = async.read();
        if (size && size->payload.size() == 8)
            serverMaximum =
                std::uint64_t{vorn::be::read(size->payload, 0, 4)} << 32 | vorn::be::read(size->payload, 4, 4);
    }
    // A program message as one DataEnd; its MessageID.
    std::uint32_t query(const std::string& text)
    {
        const std::uint32_t id = nextId;
        nextId += 2;
        sync.send(hs::DataEnd, 0, id, text);
        return id;
    }
    // The reply's messages up to its DataEnd (or the first other message, or the end).
    std::vector<Msg> reply(std::chrono::milliseconds limit = 10s)
    {
        std::vector<Msg> out;
        while (const std::optional<Msg> m = sync.read(limit)) {
            out.push_back(*m);
            if (m->type != hs::Data)
                break;
        }
        return out;
    }
};

std::string joined(const std::vector<Msg>& messages)
{
    std::string out;
    for (const Msg& m : messages)
        out += m.payload;
    return out;
}

const std::string kIdentity = std::string(ScopeSimulator::identityLine()) + "\n";

TEST(HislipServer, OpensASessionOnTwoChannelsAndAnswersWithTheQuerysMessageId)
{
    HislipServer server;
    Session s(server, 1 << 20);
    EXPECT_EQ(s.initialized.type, hs::InitializeResponse);
    EXPECT_EQ(s.initialized.parameter >> 16, hs::kVersion);
    EXPECT_NE(s.initialized.parameter & 0xffff, 0u);
    EXPECT_EQ(s.initialized.control, 0); // synchronized mode preferred
    EXPECT_EQ(s.asyncInitialized.type, hs::AsyncInitializeResponse);
    EXPECT_EQ(s.serverMaximum, HislipBehaviour{}.maxMessageSize);

    for (int i = 0; i < 2; ++i) {
        const std::uint32_t id = s.query("*IDN?\n");
        const std::vector<Msg> r = s.reply();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].type, hs::DataEnd);
        EXPECT_EQ(r[0].parameter, id);
        EXPECT_EQ(r[0].payload, kIdentity);
    }
    // A program message in pieces is one message; a command gets no answer.
    s.sync.send(hs::Data, 0, s.nextId, "*ID");
    s.query("N?");
    EXPECT_EQ(joined(s.reply()), kIdentity);
    s.query(":TRIG:SWE AUTO\n");
    EXPECT_FALSE(s.sync.read(300ms));
    EXPECT_EQ(server.messages(), (std::vector<std::string>{"*IDN?\n", "*IDN?\n", "*IDN?", ":TRIG:SWE AUTO\n"}));
    EXPECT_EQ(server.subAddressesAsked(), std::vector<std::string>{"hislip0"});
}

TEST(HislipServer, SplitsTheScreenSoThatEveryMessageHeaderIncludedFitsTheClientsSize)
{
    HislipServer server;
    constexpr std::uint64_t kClientMaximum = 64 * 1024;
    Session s(server, kClientMaximum);
    const std::uint32_t id = s.query(":DISP:DATA?\n");
    const std::vector<Msg> r = s.reply();
    ASSERT_GT(r.size(), 2u);
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].type, i + 1 == r.size() ? hs::DataEnd : hs::Data);
        EXPECT_EQ(r[i].parameter, id);
        EXPECT_LE(16 + r[i].payload.size(), kClientMaximum);
    }
    EXPECT_EQ(r.front().payload.size() + 16, kClientMaximum); // as full as the size lets it be
    const std::string& screen = ScopeSimulator::screen();
    EXPECT_EQ(joined(r), blockHeader(screen.size()) + screen + "\n");
}

TEST(HislipServer, ADeviceClearStopsAReplyAtAMessagesEndAndTheNextQueryIsWhole)
{
    HislipBehaviour b;
    b.dataPiece = 1000;
    HislipServer server(b);
    Session s(server);
    s.query(":DISP:DATA?\n");
    ASSERT_TRUE(s.sync.read()); // under way
    s.async.send(hs::AsyncDeviceClear, 0, 0);
    const std::optional<Msg> ack = s.async.read();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->type, hs::AsyncDeviceClearAcknowledge);
    s.sync.send(hs::DeviceClearComplete, 0, 0);
    std::size_t dropped = 0;
    std::optional<Msg> m;
    while ((m = s.sync.read()) && m->type == hs::Data)
        ++dropped;
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, hs::DeviceClearAcknowledge);
    EXPECT_EQ(m->control, 0);
    EXPECT_LT(dropped, ScopeSimulator::screen().size() / 1000); // it did stop
    EXPECT_EQ(server.deviceClears(), 1u);

    s.nextId = hs::kFirstMessageId; // as after every clear
    const std::uint32_t id = s.query("*IDN?\n");
    const std::vector<Msg> r = s.reply();
    EXPECT_EQ(joined(r), kIdentity);
    EXPECT_EQ(r.back().parameter, id);
}

// The faults, each as the client meets it at its first query (*IDN?).
struct FaultCase {
    const char* name;
    std::function<void(HislipBehaviour&)> set;
    std::function<void(Session&, std::uint32_t id)> check;
};

const FaultCase kFaults[] = {
    {"ManySmallData", [](HislipBehaviour& b) { b.dataPiece = 3; },
     [](Session& s, std::uint32_t id) {
         const std::vector<Msg> r = s.reply();
         EXPECT_EQ(r.size(), (kIdentity.size() + 2) / 3);
         for (const Msg& m : r) {
             EXPECT_LE(m.payload.size(), 3u);
             EXPECT_EQ(m.parameter, id);
         }
         EXPECT_EQ(joined(r), kIdentity);
     }},
    {"StaleReplyFirst", [](HislipBehaviour& b) { b.staleReply = "OLD\n"; },
     [](Session& s, std::uint32_t id) {
         const std::vector<Msg> stale = s.reply();
         ASSERT_EQ(stale.size(), 1u);
         EXPECT_EQ(stale[0].type, hs::DataEnd);
         EXPECT_EQ(stale[0].parameter, id - 2);
         EXPECT_EQ(stale[0].payload, "OLD\n");
         const std::vector<Msg> real = s.reply();
         EXPECT_EQ(real.back().parameter, id);
         EXPECT_EQ(joined(real), kIdentity);
     }},
    {"ErrorAnswer", [](HislipBehaviour& b) { b.queryError = 0x80; },
     [](Session& s, std::uint32_t) {
         const std::optional<Msg> m = s.sync.read();
         ASSERT_TRUE(m);
         EXPECT_EQ(m->type, hs::Error);
         EXPECT_EQ(m->control, 0x80);
         EXPECT_EQ(m->parameter, 0u);
         EXPECT_FALSE(s.sync.endsWithin(300ms)); // not fatal
     }},
    {"FatalErrorEndsBothChannels", [](HislipBehaviour& b) { b.queryFatal = 0x81; },
     [](Session& s, std::uint32_t) {
         const std::optional<Msg> m = s.sync.read();
         ASSERT_TRUE(m);
         EXPECT_EQ(m->type, hs::FatalError);
         EXPECT_EQ(m->control, 0x81);
         EXPECT_TRUE(s.sync.endsWithin(5s));
         EXPECT_TRUE(s.async.endsWithin(5s));
     }},
    {"SilentYetClearable", [](HislipBehaviour& b) { b.silent = true; },
     [](Session& s, std::uint32_t) {
         EXPECT_FALSE(s.sync.read(500ms));
         s.async.send(hs::AsyncDeviceClear, 0, 0);
         const std::optional<Msg> ack = s.async.read();
         ASSERT_TRUE(ack);
         EXPECT_EQ(ack->type, hs::AsyncDeviceClearAcknowledge);
         s.sync.send(hs::DeviceClearComplete, 0, 0);
         const std::optional<Msg> done = s.sync.read();
         ASSERT_TRUE(done);
         EXPECT_EQ(done->type, hs::DeviceClearAcknowledge);
     }},
    {"CloseMidReply", [](HislipBehaviour& b) { b.closeAfter = 20; },
     [](Session& s, std::uint32_t) {
         const std::size_t before = s.sync.bytesTaken();
         EXPECT_FALSE(s.sync.read(5s));
         EXPECT_TRUE(s.sync.endsWithin(5s));
         EXPECT_EQ(s.sync.bytesTaken() - before, 20u);
         EXPECT_TRUE(s.async.endsWithin(5s));
     }},
    {"EncryptionRequired", [](HislipBehaviour& b) { b.encryptionRequired = true; },
     [](Session& s, std::uint32_t) {
         EXPECT_EQ(s.initialized.type, hs::InitializeResponse);
         EXPECT_EQ(s.initialized.parameter >> 16, hs::kVersion); // the lower of the two
         EXPECT_EQ(s.initialized.control & hs::kEncryptionMandatory, hs::kEncryptionMandatory);
         EXPECT_EQ(s.asyncInitialized.control & hs::kSecureConnectionSupported, hs::kSecureConnectionSupported);
         const std::optional<Msg> m = s.sync.read();
         ASSERT_TRUE(m);
         EXPECT_EQ(m->type, hs::FatalError);
         EXPECT_EQ(m->control, hs::kSecureConnectionFailed);
         EXPECT_TRUE(s.async.endsWithin(5s));
     }},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class HislipFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HislipFault, MeetsTheClientAtItsFirstQuery)
{
    HislipBehaviour b;
    GetParam().set(b);
    HislipServer server(b);
    Session s(server);
    ASSERT_EQ(s.initialized.type, hs::InitializeResponse);
    ASSERT_EQ(s.asyncInitialized.type, hs::AsyncInitializeResponse);
    GetParam().check(s, s.query("*IDN?\n"));
}

INSTANTIATE_TEST_SUITE_P(Behaviours, HislipFault, ::testing::ValuesIn(kFaults),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(HislipServer, PrefersOverlapWhereToldAndGrantsTheModeTheClearAsksFor)
{
    HislipBehaviour b;
    b.preferOverlap = true;
    HislipServer server(b);
    Session s(server);
    EXPECT_EQ(s.initialized.control, hs::kPreferOverlap);
    s.async.send(hs::AsyncDeviceClear, 0, 0);
    EXPECT_EQ(s.async.read().value().control, hs::kPreferOverlap);
    s.sync.send(hs::DeviceClearComplete, hs::kPreferOverlap, 0);
    EXPECT_EQ(s.sync.read().value().control, hs::kPreferOverlap);
    const std::uint32_t id = s.query("*IDN?\n");
    EXPECT_EQ(s.reply().back().parameter, id);
}

TEST(HislipServer, RefusesAnUnknownSubAddressAtInitializeNamingIt)
{
    HislipBehaviour b;
    b.subAddress = "hislip1";
    HislipServer server(b);
    for (const char* asked : {"hislip0", "inst0"}) {
        Channel c(server.port());
        c.send(hs::Initialize, 0, std::uint32_t{hs::kVersion} << 16, asked);
        const std::optional<Msg> m = c.read();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, hs::FatalError);
        EXPECT_EQ(m->control, hs::kInvalidInitialization);
        EXPECT_NE(m->payload.find(asked), std::string::npos);
        EXPECT_TRUE(c.endsWithin(5s));
    }
    Session ok(server, 1 << 20, "HiSLIP1"); // letter case aside
    EXPECT_EQ(ok.initialized.type, hs::InitializeResponse);
}

TEST(HislipServer, FlagsAMessageOverItsMaximumAndDropsItsProgramMessage)
{
    HislipBehaviour b;
    b.maxMessageSize = 64;
    HislipServer server(b);
    Session s(server);
    EXPECT_EQ(s.serverMaximum, 64u);
    s.sync.send(hs::Data, 0, s.nextId, std::string(40, ' ')); // 56 bytes: fits
    s.sync.send(hs::Data, 0, s.nextId, std::string(49, ' ')); // 65 bytes: one too many
    const std::optional<Msg> m = s.sync.read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, hs::Error);
    EXPECT_EQ(m->control, hs::kMessageTooLarge);
    s.query("*IDN?\n"); // the rest of the dropped message: no answer
    EXPECT_FALSE(s.sync.read(300ms));
    s.query("*IDN?\n"); // still in step
    EXPECT_EQ(joined(s.reply()), kIdentity);
    EXPECT_EQ(server.messages(), std::vector<std::string>{"*IDN?\n"});
}

TEST(HislipServer, RefusesWhatTheStandardRefuses)
{
    HislipServer server;
    {
        Session s(server);
        s.sync.send(99, 0, 0);   // a reserved type
        s.async.send(200, 0, 0); // a vendor's
        EXPECT_EQ(s.sync.read().value().control, hs::kUnrecognizedType);
        EXPECT_EQ(s.async.read().value().control, hs::kUnrecognizedVendorMessage);
        s.sync.raw(std::string("XX") + std::string(14, '\0'));
        const std::optional<Msg> m = s.sync.read();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, hs::FatalError);
        EXPECT_EQ(m->control, hs::kPoorlyFormedHeader);
        EXPECT_TRUE(s.async.endsWithin(5s));
    }
    {
        Channel c(server.port()); // Data before the asynchronous channel
        c.send(hs::Initialize, 0, std::uint32_t{hs::kVersion} << 16, "hislip0");
        ASSERT_EQ(c.read().value().type, hs::InitializeResponse);
        c.send(hs::DataEnd, 0, hs::kFirstMessageId, "*IDN?\n");
        const std::optional<Msg> m = c.read();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, hs::FatalError);
        EXPECT_EQ(m->control, hs::kNoAsyncChannel);
    }
    {
        Channel c(server.port()); // a session nobody opened
        c.send(hs::AsyncInitialize, 0, 0x7777);
        EXPECT_EQ(c.read().value().control, hs::kInvalidInitialization);
    }
    EXPECT_TRUE(server.waitConnectionsOpen(0));
}

} // namespace
