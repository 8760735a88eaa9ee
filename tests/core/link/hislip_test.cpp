// The HiSLIP codec (the header, its strict reader, the code words), and HislipPort against a
// small scripted peer on loopback: the handshake, the message ids, the split to the
// instrument's size, the stale reply dropped, the refusals at open, the clear on a cancel.

#include "core/link/hislip/hislip.h"
#include "core/link/hislip/hislipport.h"
#include "support/diagcapture.h"
#include "support/loopback_endpoint.h"
#include "support/sim_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using vorn::Failure;
using namespace vorn::link::hislip;
namespace sock = vorn::test::sock;
using namespace std::chrono_literals;

TEST(HislipCodec, AHeaderReadsBackAsItWasWritten)
{
    const Header headers[] = {
        {Type::Initialize, 0, 0x0101'5652, 7},
        {Type::DataEnd, kRmtDelivered, kFirstMessageId, 0},
        {Type::AuthenticationResult, 0xff, 0xffff'ffff, kMostPayload},
    };
    for (const Header& h : headers) {
        const std::string bytes = headerBytes(h);
        ASSERT_EQ(bytes.size(), kHeaderSize);
        EXPECT_EQ(bytes.substr(0, 2), "HS");
        const auto back = readHeader(bytes, kMostPayload);
        ASSERT_TRUE(back) << back.detail;
        EXPECT_EQ(back.value, h);
    }
    // Big-endian fields, byte for byte.
    EXPECT_EQ(headerBytes({Type::Data, 1, 0x01020304, 0x05060708090a0b0c}),
              std::string("HS\x06\x01\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 16));
    EXPECT_EQ(messageBytes(Type::DataEnd, 0, 2, "ab"), headerBytes({Type::DataEnd, 0, 2, 2}) + "ab");
}

TEST(HislipCodec, AHeaderOutOfShapeIsRefused)
{
    const std::string good = headerBytes({Type::Data, 0, 0, 10});
    const struct {
        std::string bytes;
        std::string why;
    } table[] = {
        {"hS" + good.substr(2), "prologue"},
        {"HT" + good.substr(2), "prologue"},
        {good.substr(0, 2) + '\x27' + good.substr(3), "type 39"},
        {good.substr(0, 2) + '\xc8' + good.substr(3), "type 200"},
        {headerBytes({Type::Data, 0, 0, 11}), "over the 10"},
        {headerBytes({Type::Error, 0, 0, 0xffff'ffff'ffff'ffff}), "over the 10"},
        {good.substr(0, 15), "15 bytes"},
        {good + "x", "17 bytes"},
    };
    for (const auto& row : table) {
        const auto got = readHeader(row.bytes, 10);
        EXPECT_EQ(got.why, Failure::HislipError) << row.why;
        EXPECT_NE(got.detail.find(row.why), std::string::npos) << got.detail;
    }
    EXPECT_TRUE(readHeader(good, 10));
}

// However the stream is cut, the header is taken whole and nothing after it.
TEST(HislipCodec, AHeaderIsReadWholeHoweverTheStreamIsCut)
{
    const std::string stream = headerBytes({Type::DataEnd, 0, 42, 3}) + "abc";
    for (const std::size_t cut : {1u, 3u, 15u, 16u, 64u}) {
        std::size_t at = 0;
        const auto got = receiveHeader(kMostPayload, [&](std::string& into, std::size_t max) -> vorn::Status {
            const std::size_t n = std::min({max, cut, stream.size() - at});
            into.append(stream, at, n);
            at += n;
            return {};
        });
        ASSERT_TRUE(got) << cut;
        EXPECT_EQ(got.value.parameter, 42u);
        EXPECT_EQ(at, kHeaderSize) << cut;
    }
}

TEST(HislipCodec, ErrorCodesHaveTheirWords)
{
    EXPECT_EQ(fatalErrorText(1), "poorly formed message header (HiSLIP fatal error 1)");
    EXPECT_EQ(fatalErrorText(3), "invalid initialization sequence (HiSLIP fatal error 3)");
    EXPECT_EQ(errorText(4), "message too large (HiSLIP error 4)");
    EXPECT_EQ(errorText(200), "an error of the device's own (HiSLIP error 200)");
    EXPECT_EQ(fatalErrorText(60), "an error of a later HiSLIP version (HiSLIP fatal error 60)");
    EXPECT_EQ(readSizePayload(sizePayload(0x0102030405060708)).value, 0x0102030405060708u);
    EXPECT_EQ(readSizePayload("1234567").why, Failure::HislipError);
}

// One accepted connection of the scripted peer, read and written with bounded waits.
class Channel {
public:
    explicit Channel(sock::Handle s) : s_(s) {}
    ~Channel() { sock::closeSocket(s_); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool readExactly(std::string& into, std::size_t n)
    {
        while (into.size() < n) {
            if (!sock::waitReadable(s_, 5s))
                return false;
            char buf[4096];
            const auto got = sock::receive(s_, buf, std::min(sizeof buf, n - into.size()));
            if (got == sock::kNothingYet)
                continue;
            if (got <= 0)
                return false;
            into.append(buf, static_cast<std::size_t>(got));
        }
        return true;
    }
    // The next message's header and payload; nullopt at the client's end.
    std::optional<std::pair<Header, std::string>> next()
    {
        std::string bytes;
        if (!readExactly(bytes, kHeaderSize))
            return std::nullopt;
        const auto h = readHeader(bytes, kMostPayload);
        std::string payload;
        if (!h || !readExactly(payload, h.value.length))
            return std::nullopt;
        return std::pair{h.value, payload};
    }
    void send(std::string_view bytes)
    {
        for (int tries = 0; !bytes.empty() && tries < 1000; ++tries) {
            const std::array<std::string_view, 1> piece{bytes};
            const auto n = sock::sendSome(s_, piece);
            if (n < 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    sock::Handle s_;
};

// A HiSLIP server of a few lines: the handshake as configured, then the test's script on
// both channels; what it saw goes to `seen` for the test to check after the join.
class ScriptedPeer {
public:
    struct Setup {
        std::uint8_t initControl = 0;
        std::uint64_t maxMessage = 1u << 20;
        // Answers Initialize instead of InitializeResponse (empty: the handshake goes on).
        std::function<void(Channel&)> atInitialize = {};
        std::function<void(Channel& sync, Channel& async, std::vector<std::string>& seen)> script = {};
    };

    explicit ScriptedPeer(Setup setup) : setup_(std::move(setup))
    {
        listener_ = sock::bindLoopback(0, true, port_);
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedPeer() { join(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
        if (listener_ != sock::kNoSocket)
            sock::closeSocket(std::exchange(listener_, sock::kNoSocket));
    }
    std::uint16_t port() const { return port_; }
    std::vector<std::string> seen;

private:
    std::optional<sock::Handle> accept()
    {
        if (!sock::waitReadable(listener_, 2s))
            return std::nullopt;
        return sock::acceptClient(listener_);
    }
    void run()
    {
        const auto s = accept();
        if (!s)
            return;
        Channel sync(*s);
        const auto init = sync.next();
        if (!init)
            return;
        seen.push_back("Initialize " + std::to_string(init->first.parameter) + " " + init->second);
        if (setup_.atInitialize) {
            setup_.atInitialize(sync);
            return;
        }
        sync.send(messageBytes(Type::InitializeResponse, setup_.initControl, 0x0101'0007));
        const auto a = accept();
        if (!a)
            return;
        Channel async(*a);
        const auto asyncInit = async.next();
        if (!asyncInit)
            return;
        seen.push_back("AsyncInitialize " + std::to_string(asyncInit->first.parameter));
        async.send(messageBytes(Type::AsyncInitializeResponse, 0, 'S' << 8 | 'M'));
        const auto size = async.next();
        if (!size)
            return;
        seen.push_back("AsyncMaxMsgSize " + std::to_string(readSizePayload(size->second).value));
        async.send(messageBytes(Type::AsyncMaxMsgSizeResponse, 0, 0, sizePayload(setup_.maxMessage)));
        if (setup_.script)
            setup_.script(sync, async, seen);
    }

    Setup setup_;
    sock::Handle listener_ = sock::kNoSocket;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

vorn::link::net::SocketWaits shortWaits() { return {2s, 2s, 2s}; }

// A whole reply as the client's reader takes it: reads until the port marks its end.
std::string replyOf(HislipPort& port)
{
    std::string reply;
    for (int reads = 0; reads < 100 && !port.atMessageEnd(); ++reads)
        if (!port.readAppend(reply, 3))
            return "failed: " + reply;
    return reply;
}

TEST(HislipPort, HandshakesThenAQueryTakesOnlyItsOwnReply)
{
    ScriptedPeer peer({.script = [](Channel& sync, Channel&, std::vector<std::string>& seen) {
        for (int query = 0; query < 2; ++query) {
            const auto m = sync.next();
            if (!m)
                return;
            seen.push_back(std::to_string(static_cast<int>(m->first.type)) + " " + std::to_string(m->first.control)
                           + " " + std::to_string(m->first.parameter) + " " + m->second);
            // A reply left over from an earlier query comes first, whole, then the one asked for.
            sync.send(messageBytes(Type::DataEnd, 0, m->first.parameter - 2, "STALE\n"));
            sync.send(messageBytes(Type::Data, 0, m->first.parameter, "AB"));
            sync.send(messageBytes(Type::DataEnd, 0, m->first.parameter, "C\n"));
        }
    }});
    vorn::test::DiagCapture diag;
    HislipPort port(vorn::test::loopbackAt(peer.port()), "hislip0", shortWaits());
    ASSERT_TRUE(port.open(0));
    EXPECT_EQ(port.connections(),
              std::vector<std::string>{"TCPIP0::127.0.0.1::hislip0," + std::to_string(peer.port()) + "::INSTR"});
    EXPECT_EQ(port.instrumentMaxMessage(), 1u << 20);
    ASSERT_TRUE(port.write("*IDN?\n"));
    EXPECT_EQ(replyOf(port), "ABC\n");
    ASSERT_TRUE(port.write("*OPC?\n"));
    EXPECT_EQ(replyOf(port), "ABC\n");
    port.close();
    peer.join();
    const std::vector<std::string> expected = {
        "Initialize " + std::to_string(0x0101u << 16 | 'V' << 8 | 'R') + " hislip0",
        "AsyncInitialize 7",
        "AsyncMaxMsgSize " + std::to_string(kMostPayload),
        // DataEnd, RMT not delivered yet, the first id
        "7 0 " + std::to_string(0xffffff00u) + " *IDN?\n",
        // the reply's DataEnd reached the reader: RMT-delivered on the next
        "7 1 " + std::to_string(0xffffff02u) + " *OPC?\n",
    };
    EXPECT_EQ(peer.seen, expected);
}

// Every message fits the instrument's size, header included; ids rise by 2 and wrap at 32 bits.
TEST(HislipPort, SplitsACommandToTheInstrumentsSizeWithIdsRisingByTwo)
{
    constexpr std::size_t kPieces = 130; // past the wrap, which comes after 128
    ScriptedPeer peer(
        {.maxMessage = kHeaderSize + 1, .script = [](Channel& sync, Channel&, std::vector<std::string>& seen) {
             std::uint32_t id = kFirstMessageId;
             for (std::size_t i = 0; i < kPieces; ++i, id += 2) {
                 const auto m = sync.next();
                 if (!m)
                     return;
                 const Type want = i + 1 == kPieces ? Type::DataEnd : Type::Data;
                 if (m->first.type != want || m->first.parameter != id || m->second.size() != 1)
                     seen.push_back("piece " + std::to_string(i) + " out of order");
                 seen.push_back(m->second);
             }
         }});
    HislipPort port(vorn::test::loopbackAt(peer.port()), "hislip0", shortWaits());
    ASSERT_TRUE(port.open(0));
    const std::string command(kPieces, 'x');
    ASSERT_TRUE(port.write(command));
    EXPECT_EQ(port.nextMessageId(), static_cast<std::uint32_t>(kFirstMessageId + 2 * kPieces));
    EXPECT_EQ(port.nextMessageId(), 4u);
    port.close();
    peer.join();
    EXPECT_EQ(peer.seen.size(), 3 + kPieces);
    std::string joined;
    for (std::size_t i = 3; i < peer.seen.size(); ++i)
        joined += peer.seen[i];
    EXPECT_EQ(joined, command);
}

TEST(HislipPort, AnInstrumentThatRefusesAtOpenSaysWhy)
{
    const struct {
        const char* name;
        std::function<void(Channel&)> atInitialize = {};
        std::uint8_t initControl;
        Failure why;
        std::vector<std::string> words;
    } cases[] = {
        {"fatal error",
         [](Channel& c) { c.send(messageBytes(Type::FatalError, 3, 0, "no such sub-address")); },
         0,
         Failure::InstrumentRefused,
         {"invalid initialization sequence (HiSLIP fatal error 3)", "hislip5"}},
        {"connection ended", [](Channel&) {}, 0, Failure::InstrumentRefused, {"ended the connection", "hislip5"}},
        {"silence", [](Channel&) { std::this_thread::sleep_for(1500ms); }, 0, Failure::NoReply, {}},
        {"secure connection",
         [](Channel& c) { c.send(messageBytes(Type::FatalError, 5, 0)); },
         0,
         Failure::InstrumentRefused,
         {"secure connection", "TLS and SASL are not built"}},
        {"encryption mandatory",
         nullptr,
         kEncryptionMandatory,
         Failure::InstrumentRefused,
         {"requires encryption", "TLS and SASL are not built"}},
        {"garbage",
         [](Channel& c) { c.send("HTTP/1.1 400 Bad Request\r\n\r\n"); },
         0,
         Failure::HislipError,
         {"prologue"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer({.initControl = c.initControl, .atInitialize = c.atInitialize});
        vorn::test::DiagCapture diag;
        HislipPort port(vorn::test::loopbackAt(peer.port()), "hislip5", {1s, 5s, 2s});
        const auto started = std::chrono::steady_clock::now();
        const vorn::Status opened = port.open(0);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "within the connect wait, not the idle one";
        EXPECT_EQ(opened.why, c.why) << opened.detail;
        for (const std::string& w : c.words)
            EXPECT_NE(opened.detail.find(w), std::string::npos) << opened.detail;
        EXPECT_TRUE(port.isclosed());
        EXPECT_TRUE(diag.contains("cannot open TCPIP0::127.0.0.1::hislip5," + std::to_string(peer.port()) + "::INSTR"));
    }
}

TEST(HislipPort, AnErrorInTheReplyIsTheInstrumentsRefusal)
{
    ScriptedPeer peer({.script = [](Channel& sync, Channel&, std::vector<std::string>&) {
        if (sync.next())
            sync.send(messageBytes(Type::Error, 4, 0, "too big"));
        sync.next(); // until the client ends
    }});
    vorn::test::DiagCapture diag;
    HislipPort port(vorn::test::loopbackAt(peer.port()), "hislip0", shortWaits());
    ASSERT_TRUE(port.open(0));
    ASSERT_TRUE(port.write("*IDN?\n"));
    std::string reply;
    const vorn::Status got = port.readAppend(reply, 100);
    EXPECT_EQ(got.why, Failure::InstrumentRefused);
    EXPECT_EQ(got.detail, "message too large (HiSLIP error 4)");
    EXPECT_TRUE(port.isclosed());
}

// A cancelled read ends the link after the clear: AsyncDeviceClear, its acknowledgement,
// DeviceClearComplete with the feature the instrument named, and its acknowledgement.
TEST(HislipPort, ACancelClearsTheDeviceBeforeTheLinkEnds)
{
    ScriptedPeer peer({.script = [](Channel& sync, Channel& async, std::vector<std::string>& seen) {
        if (!sync.next())
            return;
        sync.send(messageBytes(Type::Data, 0, kFirstMessageId, "part of a reply"));
        const auto clear = async.next();
        if (!clear)
            return;
        seen.push_back("async " + typeText(static_cast<std::uint8_t>(clear->first.type)));
        async.send(messageBytes(Type::AsyncServiceRequest, 0x40, 0));
        async.send(messageBytes(Type::AsyncDeviceClearAcknowledge, kOverlap, 0));
        const auto complete = sync.next();
        if (!complete)
            return;
        seen.push_back("sync " + typeText(static_cast<std::uint8_t>(complete->first.type)) + " "
                       + std::to_string(complete->first.control));
        sync.send(messageBytes(Type::DeviceClearAcknowledge, kOverlap, 0));
        if (!sync.next())
            seen.push_back("closed");
    }});
    vorn::test::DiagCapture diag;
    vorn::CancelFlag cancel;
    HislipPort port(vorn::test::loopbackAt(peer.port()), "hislip0", shortWaits());
    port.watch(&cancel);
    ASSERT_TRUE(port.open(0));
    ASSERT_TRUE(port.write("*IDN?\n"));
    std::thread stop([&] {
        std::this_thread::sleep_for(300ms);
        cancel.request();
    });
    std::string reply;
    vorn::Status got;
    for (int reads = 0; reads < 100 && got; ++reads)
        got = port.readAppend(reply, 1000);
    stop.join();
    EXPECT_EQ(got.why, Failure::Cancelled);
    EXPECT_TRUE(port.isclosed());
    peer.join();
    const std::vector<std::string> expected = {"async AsyncDeviceClear", "sync DeviceClearComplete 1", "closed"};
    ASSERT_GE(peer.seen.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(peer.seen.end() - 3, peer.seen.end()), expected);
}

} // namespace
