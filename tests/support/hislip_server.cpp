#include "support/hislip_server.h"

#include "core/bigendian.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vorn::test {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPoll{50};
// The most a message may hold in memory here, whatever the behaviour's maximum says; a
// program message gathers up to as much.
constexpr std::uint64_t kMostMessage = (16u << 20) + 1024;
constexpr std::size_t kPayloadKept = 64;
constexpr std::uint16_t kVersion20 = 0x0200;
constexpr std::uint16_t kVendorId = 'V' << 8 | 'N';

std::uint64_t read64(std::string_view d, std::size_t at)
{
    return std::uint64_t{be::read(d, at, 4)} << 32 | be::read(d, at + 4, 4);
}

void append64(std::string& into, std::uint64_t v)
{
    be::append32(into, static_cast<std::uint32_t>(v >> 32));
    be::append32(into, static_cast<std::uint32_t>(v));
}

std::string header(std::uint8_t type, std::uint8_t control, std::uint32_t parameter, std::uint64_t length)
{
    std::string out = "HS";
    out += static_cast<char>(type);
    out += static_cast<char>(control);
    be::append32(out, parameter);
    append64(out, length);
    return out;
}

bool sameLetters(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::size_t sizeOf(std::span<const std::string_view> pieces)
{
    std::size_t total = 0;
    for (const std::string_view p : pieces)
        total += p.size();
    return total;
}

} // namespace

struct HislipServer::Session {
    std::uint16_t id = 0;
    HislipBehaviour atInitialize; // for what Initialize settled
    bool hasAsync = false;
    bool ended = false;
    bool clearing = false; // from AsyncDeviceClear to DeviceClearComplete
    std::uint64_t clientMaximum = std::numeric_limits<std::uint64_t>::max();
    std::string message;  // Data short of its DataEnd
    bool dropped = false; // a piece of it was too large: the whole message goes
    std::size_t replyBytes = 0;
};

struct HislipServer::Connection {
    sock::Handle fd = sock::kNoSocket;
    std::string in; // received, not yet taken into a message
    std::shared_ptr<Session> session;
    bool async = false;
    HislipBehaviour behaviour; // as the message being handled arrived
};

HislipServer::HislipServer(HislipBehaviour behaviour, ScopeBehaviour scope)
    : behaviour_(std::move(behaviour)),
      scope_(std::make_shared<const ScopeBehaviour>(std::move(scope)))
{
    listener_ = sock::bindLoopback(0, true, port_);
    if (listener_ == sock::kNoSocket)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HislipServer::HislipServer(const std::string& ipv4Address, std::uint16_t port, HislipBehaviour behaviour,
                           ScopeBehaviour scope)
    : behaviour_(std::move(behaviour)),
      scope_(std::make_shared<const ScopeBehaviour>(std::move(scope)))
{
    listener_ = sock::listenIpv4(ipv4Address, port, port_);
    if (listener_ == sock::kNoSocket)
        throw std::runtime_error("cannot listen on " + ipv4Address + " at port " + std::to_string(port));
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HislipServer::~HislipServer()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    acceptor_.join();
    connections_.joinAll();
    sock::closeSocket(listener_);
}

void HislipServer::setBehaviour(HislipBehaviour behaviour)
{
    std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
}

std::vector<HislipMessage> HislipServer::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

std::size_t HislipServer::timesReceived(std::uint8_t type) const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(received_.begin(), received_.end(), [&](const HislipMessage& m) { return m.type == type; }));
}

std::vector<std::string> HislipServer::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> HislipServer::subAddressesAsked() const
{
    std::lock_guard lock(mutex_);
    return sub_addresses_asked_;
}

std::size_t HislipServer::deviceClears() const
{
    std::lock_guard lock(mutex_);
    return device_clears_;
}

std::size_t HislipServer::repliesSent() const
{
    std::lock_guard lock(mutex_);
    return replies_sent_;
}

template <typename Pred>
bool HislipServer::waitFor(milliseconds limit, Pred pred) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, pred);
}

bool HislipServer::waitReceived(std::uint8_t type, std::size_t count, milliseconds limit) const
{
    return waitFor(limit, [&] {
        return static_cast<std::size_t>(std::count_if(received_.begin(), received_.end(),
                                                      [&](const HislipMessage& m) { return m.type == type; }))
               >= count;
    });
}

bool HislipServer::waitConnectionsOpen(std::size_t count, milliseconds limit) const
{
    return waitFor(limit, [&] { return open_ == count; });
}

bool HislipServer::stopped() const
{
    std::lock_guard lock(mutex_);
    return stop_;
}

bool HislipServer::ended(const Connection& c) const
{
    std::lock_guard lock(mutex_);
    return stop_ || (c.session && c.session->ended);
}

void HislipServer::acceptLoop()
{
    while (!stopped()) {
        if (sock::firstReadable({&listener_, 1}, kPoll) == sock::kNoSocket)
            continue;
        // Its sends wake up regularly (sock::kSendWait), so that a client that never reads
        // cannot hold the stop.
        const sock::Handle fd = sock::acceptClient(listener_);
        if (fd == sock::kNoSocket)
            continue;
        {
            std::lock_guard lock(mutex_);
            ++open_;
        }
        changed_.notify_all();
        connections_.start([this, fd] { serve(fd); });
    }
}

void HislipServer::serve(sock::Handle fd)
{
    Connection c;
    c.fd = fd;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            c.behaviour = behaviour_;
        }
        Header h;
        std::string payload;
        bool tooLarge = false;
        if (!readMessage(c, h, payload, tooLarge) || !handle(c, h, payload, tooLarge))
            break;
    }
    sock::closeSocket(fd);
    {
        std::lock_guard lock(mutex_);
        if (c.session) {
            c.session->ended = true;
            const auto it = sessions_.find(c.session->id);
            if (it != sessions_.end() && it->second == c.session)
                sessions_.erase(it);
        }
        --open_;
    }
    changed_.notify_all();
}

bool HislipServer::receiveSome(Connection& c)
{
    char buf[65536];
    const std::ptrdiff_t n = sock::receive(c.fd, buf, sizeof buf);
    if (n == sock::kNothingYet)
        return true;
    if (n <= 0)
        return false;
    c.in.append(buf, static_cast<std::size_t>(n));
    return true;
}

// False once the stream ends first, the server stops or the session has ended.
bool HislipServer::fill(Connection& c, std::size_t bytes)
{
    while (c.in.size() < bytes) {
        if (ended(c))
            return false;
        if (sock::waitReadable(c.fd, kPoll) && !receiveSome(c))
            return false;
    }
    return true;
}

// One message; a payload over the maximum is read past unkept (tooLarge). False when the
// connection should end.
bool HislipServer::readMessage(Connection& c, Header& h, std::string& payload, bool& tooLarge)
{
    if (!fill(c, hislip::kHeaderSize))
        return false;
    if (c.in.compare(0, 2, "HS") != 0)
        return fatal(c, hislip::kPoorlyFormedHeader, "the header does not begin with HS");
    h.type = static_cast<std::uint8_t>(c.in[2]);
    h.control = static_cast<std::uint8_t>(c.in[3]);
    h.parameter = be::read(c.in, 4, 4);
    h.length = read64(c.in, 8);
    const std::uint64_t most = std::min(c.behaviour.maxMessageSize, kMostMessage);
    tooLarge = most < hislip::kHeaderSize || h.length > most - hislip::kHeaderSize;
    if (tooLarge) {
        c.in.erase(0, hislip::kHeaderSize);
        for (std::uint64_t left = h.length; left > 0;) {
            if (c.in.empty() && !fill(c, 1))
                return false;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, c.in.size()));
            c.in.erase(0, n);
            left -= n;
        }
    } else {
        const std::size_t whole = hislip::kHeaderSize + static_cast<std::size_t>(h.length);
        if (!fill(c, whole))
            return false;
        payload = c.in.substr(hislip::kHeaderSize, static_cast<std::size_t>(h.length));
        c.in.erase(0, whole);
    }
    {
        std::lock_guard lock(mutex_);
        received_.push_back({c.async, h.type, h.control, h.parameter, h.length, payload.substr(0, kPayloadKept)});
    }
    changed_.notify_all();
    return true;
}

bool HislipServer::handle(Connection& c, const Header& h, std::string_view payload, bool tooLarge)
{
    if (!c.session)
        return tooLarge ? fatal(c, hislip::kInvalidInitialization, "the first message is too large")
                        : first(c, h, payload);
    if (tooLarge) {
        if (h.type == hislip::Data || h.type == hislip::DataEnd) {
            std::lock_guard lock(mutex_);
            c.session->message.clear();
            c.session->dropped = h.type == hislip::Data;
        }
        const std::string_view text = "message too large";
        return send(c, hislip::Error, hislip::kMessageTooLarge, 0, {&text, 1});
    }
    return c.async ? asynchronous(c, h, payload) : synchronous(c, h, payload);
}

bool HislipServer::first(Connection& c, const Header& h, std::string_view payload)
{
    switch (h.type) {
    case hislip::Initialize:
        return initialize(c, h, payload);
    case hislip::AsyncInitialize:
        return asyncInitialize(c, h);
    default:
        return fatal(c, hislip::kInvalidInitialization, "the first message is neither Initialize nor AsyncInitialize");
    }
}

bool HislipServer::initialize(Connection& c, const Header& h, std::string_view payload)
{
    {
        std::lock_guard lock(mutex_);
        sub_addresses_asked_.emplace_back(payload);
    }
    if (!sameLetters(payload, c.behaviour.subAddress))
        return fatal(c, hislip::kInvalidInitialization, "unknown sub-address " + std::string(payload));
    const auto clientVersion = static_cast<std::uint16_t>(h.parameter >> 16);
    const std::uint16_t ours = c.behaviour.encryptionRequired ? kVersion20 : hislip::kVersion;
    std::uint16_t id = 0;
    {
        std::lock_guard lock(mutex_);
        while (next_session_ == 0 || sessions_.count(next_session_) != 0)
            ++next_session_;
        id = next_session_++;
        auto session = std::make_shared<Session>();
        session->id = id;
        session->atInitialize = c.behaviour;
        sessions_[id] = session;
        c.session = std::move(session);
    }
    const auto control =
        static_cast<std::uint8_t>((c.behaviour.preferOverlap ? hislip::kPreferOverlap : 0)
                                  | (c.behaviour.encryptionRequired ? hislip::kEncryptionMandatory : 0));
    return send(c, hislip::InitializeResponse, control,
                static_cast<std::uint32_t>(std::min(clientVersion, ours)) << 16 | id);
}

bool HislipServer::asyncInitialize(Connection& c, const Header& h)
{
    bool secure = false;
    {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(static_cast<std::uint16_t>(h.parameter & 0xffff));
        if (it != sessions_.end() && !it->second->hasAsync && !it->second->ended) {
            it->second->hasAsync = true;
            secure = it->second->atInitialize.encryptionRequired;
            c.session = it->second;
            c.async = true;
        }
    }
    if (!c.session)
        return fatal(c, hislip::kInvalidInitialization, "no session awaits this asynchronous channel");
    return send(c, hislip::AsyncInitializeResponse, secure ? hislip::kSecureConnectionSupported : 0, kVendorId);
}

bool HislipServer::synchronous(Connection& c, const Header& h, std::string_view payload)
{
    Session& s = *c.session;
    switch (h.type) {
    case hislip::Data:
    case hislip::DataEnd:
    case hislip::Trigger:
    case hislip::DeviceClearComplete: {
        bool hasAsync = false;
        {
            std::lock_guard lock(mutex_);
            hasAsync = s.hasAsync;
        }
        if (!hasAsync)
            return fatal(c, hislip::kNoAsyncChannel, "the asynchronous channel is not initialized");
        break;
    }
    case hislip::Initialize:
        return fatal(c, hislip::kInvalidInitialization, "Initialize on an initialized channel");
    default:
        break;
    }
    switch (h.type) {
    case hislip::Data:
    case hislip::DataEnd: {
        if (s.atInitialize.encryptionRequired)
            return fatal(c, hislip::kSecureConnectionFailed, "this instrument requires an encrypted connection");
        std::string message;
        bool whole = false;
        {
            std::lock_guard lock(mutex_);
            if (s.clearing)
                return true;
            if (!s.dropped)
                s.message += payload;
            if (h.type == hislip::DataEnd) {
                message = std::exchange(s.message, {});
                whole = !std::exchange(s.dropped, false);
                if (whole)
                    messages_.push_back(message);
            }
        }
        return !whole || answer(c, h.parameter, message);
    }
    case hislip::Trigger:
        return true;
    case hislip::DeviceClearComplete: {
        {
            std::lock_guard lock(mutex_);
            s.clearing = false;
            s.message.clear();
            s.dropped = false;
        }
        // Either mode serves here: one query at a time.
        return send(c, hislip::DeviceClearAcknowledge, h.control & hislip::kPreferOverlap, 0);
    }
    default: {
        const std::string_view text = "unrecognized message type";
        return send(c, hislip::Error, h.type >= 128 ? hislip::kUnrecognizedVendorMessage : hislip::kUnrecognizedType, 0,
                    {&text, 1});
    }
    }
}

bool HislipServer::asynchronous(Connection& c, const Header& h, std::string_view payload)
{
    Session& s = *c.session;
    switch (h.type) {
    case hislip::AsyncMaximumMessageSize: {
        if (payload.size() != 8)
            return fatal(c, hislip::kPoorlyFormedHeader, "AsyncMaximumMessageSize holds no 8-byte size");
        {
            std::lock_guard lock(mutex_);
            s.clientMaximum = read64(payload, 0);
        }
        std::string size;
        append64(size, c.behaviour.maxMessageSize);
        const std::string_view view = size;
        return send(c, hislip::AsyncMaximumMessageSizeResponse, 0, 0, {&view, 1});
    }
    case hislip::AsyncDeviceClear: {
        {
            std::lock_guard lock(mutex_);
            ++device_clears_;
            s.clearing = true;
            s.message.clear();
            s.dropped = false;
        }
        changed_.notify_all();
        return send(c, hislip::AsyncDeviceClearAcknowledge, c.behaviour.preferOverlap ? hislip::kPreferOverlap : 0, 0);
    }
    case hislip::AsyncLock:
        return send(c, hislip::AsyncLockResponse, 1, 0); // granted; released
    case hislip::AsyncLockInfo:
        return send(c, hislip::AsyncLockInfoResponse, 0, 0);
    case hislip::AsyncStatusQuery:
        return send(c, hislip::AsyncStatusResponse, 0, 0);
    case hislip::AsyncRemoteLocalControl:
        return send(c, hislip::AsyncRemoteLocalResponse, 0, 0);
    case hislip::AsyncInitialize:
        return fatal(c, hislip::kInvalidInitialization, "AsyncInitialize on an initialized channel");
    default: {
        const std::string_view text = "unrecognized message type";
        return send(c, hislip::Error, h.type >= 128 ? hislip::kUnrecognizedVendorMessage : hislip::kUnrecognizedType, 0,
                    {&text, 1});
    }
    }
}

// A program message ended by its DataEnd; one closing LF is only the command's terminator.
bool HislipServer::answer(Connection& c, std::uint32_t messageId, std::string_view message)
{
    if (message.ends_with('\n'))
        message.remove_suffix(1);
    const std::shared_ptr<const ScopeBehaviour> scope = scope_;
    const std::optional<ScopeReply> reply = scopeReply(message, *scope);
    if (!reply || c.behaviour.silent)
        return true;
    if (c.behaviour.queryFatal)
        return fatal(c, *c.behaviour.queryFatal, "the query failed");
    if (c.behaviour.queryError) {
        const std::string_view text = "the query failed";
        return send(c, hislip::Error, *c.behaviour.queryError, 0, {&text, 1});
    }
    if (c.behaviour.staleReply) {
        const std::string_view stale = *c.behaviour.staleReply;
        if (!sendReply(c, messageId - 2, {&stale, 1}, true))
            return false;
    }
    const std::string_view pieces[] = {reply->head, reply->body, reply->tail};
    return sendReply(c, messageId, pieces, false);
}

// As Data... DataEnd, each message within the client's maximum; a device clear that starts
// meanwhile stops it at a message's end. False once the session should end (closeAfter).
bool HislipServer::sendReply(Connection& c, std::uint32_t messageId, std::span<const std::string_view> pieces,
                             bool stale)
{
    std::uint64_t clientMaximum = 0;
    {
        std::lock_guard lock(mutex_);
        clientMaximum = c.session->clientMaximum;
    }
    std::uint64_t step = clientMaximum > hislip::kHeaderSize ? clientMaximum - hislip::kHeaderSize : 1;
    if (c.behaviour.dataPiece != 0)
        step = std::min<std::uint64_t>(step, c.behaviour.dataPiece);
    const std::size_t total = sizeOf(pieces);
    const auto stop = [this] { return stopped(); };
    for (std::size_t at = 0;;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(step, total - at));
        const bool last = at + n == total;
        std::size_t budget = std::numeric_limits<std::size_t>::max();
        {
            std::lock_guard lock(mutex_);
            if (c.session->clearing)
                return true;
            if (c.behaviour.closeAfter)
                budget = *c.behaviour.closeAfter - std::min(*c.behaviour.closeAfter, c.session->replyBytes);
        }
        const std::string head = header(last ? hislip::DataEnd : hislip::Data, 0, messageId, n);
        std::vector<std::string_view> stream{head};
        for (const std::string_view slice : streamSlice(pieces, at, n))
            stream.push_back(slice);
        const std::size_t length = std::min(head.size() + n, budget);
        if (!sendAll(c.fd, streamSlice(stream, 0, length), stop) || length == budget)
            return false;
        {
            std::lock_guard lock(mutex_);
            c.session->replyBytes += length;
            if (last && !stale)
                ++replies_sent_;
        }
        if (last) {
            changed_.notify_all();
            return true;
        }
        at += n;
    }
}

// Sends FatalError and ends the session, both of its connections.
bool HislipServer::fatal(Connection& c, std::uint8_t code, std::string_view text)
{
    send(c, hislip::FatalError, code, 0, {&text, 1});
    {
        std::lock_guard lock(mutex_);
        if (c.session)
            c.session->ended = true;
    }
    changed_.notify_all();
    return false;
}

bool HislipServer::send(Connection& c, std::uint8_t type, std::uint8_t control, std::uint32_t parameter,
                        std::span<const std::string_view> payload)
{
    const std::string head = header(type, control, parameter, sizeOf(payload));
    std::vector<std::string_view> stream{head};
    stream.insert(stream.end(), payload.begin(), payload.end());
    return sendAll(c.fd, stream, [this] { return stopped(); });
}

} // namespace vorn::test
