#include "support/vxi11_server.h"

#include "core/bigendian.h"
#include "core/link/vxi11/oncrpc.h"
#include "core/link/vxi11/xdr.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace vorn::test {
namespace {

namespace xdr = vorn::link::vxi11::xdr;
using std::chrono::milliseconds;
using vorn::link::vxi11::rpc::kVxi11CoreProgram;
using vorn::link::vxi11::rpc::kVxi11CoreVersion;

constexpr milliseconds kPoll{50};
// A device_write of 16 MiB and its headers; a longer record ends the connection.
constexpr std::size_t kMostRecord = (16u << 20) + 1024;
constexpr std::size_t kMostAuthBody = 400; // RFC 5531
constexpr std::size_t kMostDeviceName = 1024;
constexpr std::size_t kMostFragment = 0x7fffffff;

constexpr std::uint32_t kPortmapperProgram = 100000, kPortmapperVersion = 2, kGetPort = 3, kTcp = 6;
constexpr std::uint32_t kCall = 0, kReply = 1, kRpcVersion = 2;
constexpr std::uint32_t kAccepted = 0, kDenied = 1, kRpcMismatch = 0;
constexpr std::uint32_t kSuccess = 0, kProgUnavail = 1, kProgMismatch = 2, kProcUnavail = 3, kGarbageArgs = 4;

constexpr std::uint32_t kCreateLink = 10, kDeviceWrite = 11, kDeviceRead = 12, kDeviceClear = 15, kDestroyLink = 23;
constexpr std::int32_t kNotAccessible = 3, kInvalidLink = 4, kParameterError = 5, kLocked = 11, kIoTimeout = 15;
constexpr std::uint32_t kWaitLock = 1, kEndFlag = 8;
constexpr std::uint32_t kEndReason = 4;

// The reply's header up to its accept_stat, with an AUTH_NONE verifier.
std::string acceptedReply(std::uint32_t xid, std::uint32_t acceptStat)
{
    std::string out;
    for (const std::uint32_t w : {xid, kReply, kAccepted, 0u, 0u, acceptStat})
        xdr::putWord(out, w);
    return out;
}

std::string results(std::uint32_t xid, std::initializer_list<std::uint32_t> words)
{
    std::string out = acceptedReply(xid, kSuccess);
    for (const std::uint32_t w : words)
        xdr::putWord(out, w);
    return out;
}

std::string programMismatch(std::uint32_t xid, std::uint32_t version)
{
    std::string out = acceptedReply(xid, kProgMismatch);
    xdr::putWord(out, version);
    xdr::putWord(out, version);
    return out;
}

std::uint32_t asWord(std::int32_t error) { return static_cast<std::uint32_t>(error); }

// "inst0", "INST1", ...: the names of an instrument's own device.
bool isDeviceName(std::string_view name)
{
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (name.size() < 5 || !std::all_of(name.begin() + 4, name.end(), digit))
        return false;
    std::string head(name.substr(0, 4));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return head == "inst";
}

std::size_t sizeOf(const ScopeReply& r) { return r.head.size() + r.body.size() + r.tail.size(); }

} // namespace

struct Vxi11Server::Connection {
    sock::Handle fd = sock::kNoSocket;
    std::size_t id = 0;
    std::string in;           // received, not yet taken into a record
    Vxi11Behaviour behaviour; // as the call being answered started
    std::size_t readSent = 0; // bytes of device_read reply records, for closeAfter
};

Vxi11Server::Vxi11Server(Vxi11Behaviour behaviour, ScopeBehaviour scope)
    : behaviour_(behaviour),
      scope_(std::make_shared<const ScopeBehaviour>(std::move(scope)))
{
    listener_ = sock::bindLoopback(0, true, port_);
    if (listener_ == sock::kNoSocket)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    acceptor_ = std::thread([this] { acceptLoop(); });
}

Vxi11Server::Vxi11Server(const std::string& ipv4Address, std::uint16_t port, Vxi11Behaviour behaviour,
                         ScopeBehaviour scope)
    : behaviour_(behaviour),
      scope_(std::make_shared<const ScopeBehaviour>(std::move(scope)))
{
    listener_ = sock::listenIpv4(ipv4Address, port, port_);
    if (listener_ == sock::kNoSocket)
        throw std::runtime_error("cannot listen on " + ipv4Address + " at port " + std::to_string(port));
    acceptor_ = std::thread([this] { acceptLoop(); });
}

Vxi11Server::~Vxi11Server()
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

void Vxi11Server::setBehaviour(Vxi11Behaviour behaviour)
{
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
}

std::string Vxi11Server::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> Vxi11Server::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> Vxi11Server::devicesAsked() const
{
    std::lock_guard lock(mutex_);
    return devices_asked_;
}

std::size_t Vxi11Server::linksDestroyed() const
{
    std::lock_guard lock(mutex_);
    return links_destroyed_;
}

std::size_t Vxi11Server::largestWrite() const
{
    std::lock_guard lock(mutex_);
    return largest_write_;
}

milliseconds Vxi11Server::lastIoTimeout() const
{
    std::lock_guard lock(mutex_);
    return last_io_timeout_;
}

milliseconds Vxi11Server::lastLockTimeout() const
{
    std::lock_guard lock(mutex_);
    return last_lock_timeout_;
}

template <typename Pred>
bool Vxi11Server::waitFor(milliseconds limit, Pred pred) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, pred);
}

bool Vxi11Server::waitConnectionsOpen(std::size_t count, milliseconds limit) const
{
    return waitFor(limit, [&] { return open_ == count; });
}

bool Vxi11Server::stopped() const
{
    std::lock_guard lock(mutex_);
    return stop_;
}

void Vxi11Server::acceptLoop()
{
    while (!stopped()) {
        if (sock::firstReadable({&listener_, 1}, kPoll) == sock::kNoSocket)
            continue;
        // Its sends wake up regularly (sock::kSendWait), so that a client that never reads
        // cannot hold the stop.
        const sock::Handle fd = sock::acceptClient(listener_);
        if (fd == sock::kNoSocket)
            continue;
        std::size_t id = 0;
        {
            std::lock_guard lock(mutex_);
            id = ++accepted_;
            ++open_;
        }
        changed_.notify_all();
        connections_.start([this, fd, id] { serve(fd, id); });
    }
}

void Vxi11Server::serve(sock::Handle fd, std::size_t id)
{
    Connection c{fd, id, {}, {}, 0};
    for (std::string record; readRecord(c, record) && call(c, record);) {
    }
    sock::closeSocket(fd);
    {
        std::lock_guard lock(mutex_);
        for (auto it = links_.begin(); it != links_.end();) {
            if (it->second.connection != id) {
                ++it;
                continue;
            }
            if (locked_by_ == it->first)
                locked_by_.reset();
            it = links_.erase(it);
        }
        --open_;
    }
    changed_.notify_all();
}

bool Vxi11Server::receiveSome(Connection& c)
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

bool Vxi11Server::fill(Connection& c, std::size_t bytes)
{
    while (c.in.size() < bytes) {
        if (stopped())
            return false;
        if (sock::waitReadable(c.fd, kPoll) && !receiveSome(c))
            return false;
    }
    return true;
}

// Gathers the fragments of one record; false when the stream ends first, or for a record
// over kMostRecord (the stream is then lost).
bool Vxi11Server::readRecord(Connection& c, std::string& record)
{
    record.clear();
    std::size_t at = 0;
    for (bool last = false; !last;) {
        if (!fill(c, at + 4))
            return false;
        const std::uint32_t mark = be::read(c.in, at, 4);
        last = (mark & 0x80000000u) != 0;
        const std::size_t length = mark & 0x7fffffffu;
        if (length > kMostRecord - record.size() || !fill(c, at + 4 + length))
            return false;
        record.append(c.in, at + 4, length);
        at += 4 + length;
    }
    c.in.erase(0, at);
    return true;
}

// While a call is held: what the client sends is kept for later, up to a record's worth.
bool Vxi11Server::stillOpen(Connection& c)
{
    return c.in.size() > kMostRecord || !sock::waitReadable(c.fd, milliseconds(0)) || receiveSome(c);
}

// ready() is asked under the server's lock and may act on what it finds.
template <typename Pred>
Vxi11Server::Wait Vxi11Server::hold(Connection& c, std::optional<milliseconds> limit, Pred ready)
{
    using Clock = std::chrono::steady_clock;
    const std::optional<Clock::time_point> deadline =
        limit ? std::optional(Clock::now() + *limit) : std::optional<Clock::time_point>();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            const Clock::duration step = deadline ? std::min<Clock::duration>(kPoll, *deadline - Clock::now()) : kPoll;
            if (changed_.wait_for(lock, step, [&] { return stop_ || ready(); }))
                return stop_ ? Wait::Ended : Wait::Ready;
            if (deadline && Clock::now() >= *deadline)
                return Wait::TimedOut;
        }
        if (!stillOpen(c))
            return Wait::Ended;
    }
}

bool Vxi11Server::call(Connection& c, std::string_view record)
{
    {
        std::lock_guard lock(mutex_);
        c.behaviour = behaviour_;
    }
    xdr::Reader r(record);
    const std::uint32_t xid = r.word();
    const std::uint32_t type = r.word();
    const std::uint32_t rpcVersion = r.word();
    const std::uint32_t program = r.word();
    const std::uint32_t version = r.word();
    const std::uint32_t procedure = r.word();
    for (int auth = 0; auth < 2; ++auth) { // the credential, then the verifier
        r.word();
        r.opaque(kMostAuthBody);
    }
    if (!r.ok() || type != kCall)
        return false;
    if (rpcVersion != kRpcVersion) {
        std::string out;
        for (const std::uint32_t w : {xid, kReply, kDenied, kRpcMismatch, kRpcVersion, kRpcVersion})
            xdr::putWord(out, w);
        return send(c, {out}, false);
    }
    if (program == kPortmapperProgram)
        return version == kPortmapperVersion ? portmapper(c, xid, procedure, r.rest())
                                             : send(c, {programMismatch(xid, kPortmapperVersion)}, false);
    if (program == kVxi11CoreProgram)
        return version == kVxi11CoreVersion ? core(c, xid, procedure, r.rest())
                                            : send(c, {programMismatch(xid, kVxi11CoreVersion)}, false);
    return send(c, {acceptedReply(xid, kProgUnavail)}, false);
}

bool Vxi11Server::portmapper(Connection& c, std::uint32_t xid, std::uint32_t procedure, std::string_view args)
{
    if (procedure != kGetPort)
        return send(c, {acceptedReply(xid, kProcUnavail)}, false);
    xdr::Reader r(args);
    const std::uint32_t program = r.word();
    const std::uint32_t version = r.word();
    const std::uint32_t protocol = r.word();
    r.word(); // the port, unused in a GETPORT
    if (!r.done())
        return send(c, {acceptedReply(xid, kGarbageArgs)}, false);
    const bool ours =
        c.behaviour.registered && program == kVxi11CoreProgram && version == kVxi11CoreVersion && protocol == kTcp;
    return send(c, {results(xid, {ours ? port_ : 0u})}, false);
}

bool Vxi11Server::core(Connection& c, std::uint32_t xid, std::uint32_t procedure, std::string_view args)
{
    switch (procedure) {
    case kCreateLink:
        return createLink(c, xid, args);
    case kDeviceWrite:
        return deviceWrite(c, xid, args);
    case kDeviceRead:
        return deviceRead(c, xid, args);
    case kDeviceClear:
        return deviceClear(c, xid, args);
    case kDestroyLink:
        return destroyLink(c, xid, args);
    default:
        return send(c, {acceptedReply(xid, kProcUnavail)}, false);
    }
}

bool Vxi11Server::createLink(Connection& c, std::uint32_t xid, std::string_view args)
{
    xdr::Reader r(args);
    r.word(); // clientId
    const bool lockDevice = r.word() != 0;
    const std::uint32_t lockTimeout = r.word();
    const std::string device(r.opaque(kMostDeviceName));
    if (!r.done())
        return send(c, {acceptedReply(xid, kGarbageArgs)}, false);
    {
        std::lock_guard lock(mutex_);
        devices_asked_.push_back(device);
    }
    std::int32_t error = c.behaviour.createError != 0 ? c.behaviour.createError
                         : isDeviceName(device)       ? 0
                                                      : kNotAccessible;
    std::int32_t lid = 0;
    if (error == 0) {
        const auto create = [&] {
            if (lockDevice && locked_by_)
                return false;
            lid = next_lid_++;
            links_[lid].connection = c.id;
            if (lockDevice)
                locked_by_ = lid;
            return true;
        };
        switch (hold(c, milliseconds(lockTimeout), create)) {
        case Wait::Ready:
            break;
        case Wait::TimedOut:
            error = kLocked;
            break;
        case Wait::Ended:
            return false;
        }
    }
    return send(c, {results(xid, {asWord(error), asWord(lid), 0u, error == 0 ? c.behaviour.maxRecvSize : 0u})}, false);
}

std::int32_t Vxi11Server::awaitLock(Connection& c, std::int32_t lid, bool waitLock, std::uint32_t lockTimeout,
                                    bool& open)
{
    const auto mayAct = [&] { return !locked_by_ || *locked_by_ == lid; };
    switch (hold(c, milliseconds(waitLock ? lockTimeout : 0), mayAct)) {
    case Wait::Ready:
        return 0;
    case Wait::TimedOut:
        return kLocked;
    case Wait::Ended:
        break;
    }
    open = false;
    return 0;
}

bool Vxi11Server::deviceWrite(Connection& c, std::uint32_t xid, std::string_view args)
{
    xdr::Reader r(args);
    const std::int32_t lid = r.signedWord();
    const std::uint32_t ioTimeout = r.word();
    const std::uint32_t lockTimeout = r.word();
    const std::uint32_t flags = r.word();
    const std::string_view data = r.opaque(kMostRecord);
    if (!r.done())
        return send(c, {acceptedReply(xid, kGarbageArgs)}, false);
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        last_io_timeout_ = milliseconds(ioTimeout);
        last_lock_timeout_ = milliseconds(lockTimeout);
        largest_write_ = std::max(largest_write_, data.size());
        known = links_.count(lid) != 0;
    }
    std::int32_t error = !known ? kInvalidLink : data.size() > c.behaviour.maxRecvSize ? kParameterError : 0;
    bool open = true;
    if (error == 0)
        error = awaitLock(c, lid, (flags & kWaitLock) != 0, lockTimeout, open);
    if (!open)
        return false;
    if (error == 0 && !c.behaviour.takesNothing) {
        std::lock_guard lock(mutex_);
        const auto link = links_.find(lid);
        if (link == links_.end()) {
            error = kInvalidLink; // destroyed meanwhile, from another connection
        } else {
            received_ += data;
            link->second.message += data;
            if ((flags & kEndFlag) != 0) {
                messages_.push_back(std::exchange(link->second.message, {}));
                queueAnswer(link->second, messages_.back());
            }
        }
    }
    changed_.notify_all();
    const bool took = error == 0 && !c.behaviour.takesNothing;
    return send(c, {results(xid, {asWord(error), took ? static_cast<std::uint32_t>(data.size()) : 0u})}, false);
}

// Under the lock. END ends the message; its closing LF is only the command's terminator.
void Vxi11Server::queueAnswer(Link& link, std::string_view message)
{
    if (message.ends_with('\n'))
        message.remove_suffix(1);
    if (auto reply = scopeReply(message, *scope_))
        link.answers.push_back(std::make_shared<const Answer>(Answer{scope_, std::move(*reply)}));
}

bool Vxi11Server::deviceRead(Connection& c, std::uint32_t xid, std::string_view args)
{
    xdr::Reader r(args);
    const std::int32_t lid = r.signedWord();
    const std::uint32_t requestSize = r.word();
    const std::uint32_t ioTimeout = r.word();
    const std::uint32_t lockTimeout = r.word();
    const std::uint32_t flags = r.word();
    r.word(); // termChar: answers end with their LF anyway
    if (!r.done())
        return send(c, {acceptedReply(xid, kGarbageArgs)}, false);
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        last_io_timeout_ = milliseconds(ioTimeout);
        last_lock_timeout_ = milliseconds(lockTimeout);
        known = links_.count(lid) != 0;
    }
    changed_.notify_all();
    if (c.behaviour.silent) {
        hold(c, std::nullopt, [] { return false; });
        return false;
    }
    std::int32_t error = !known ? kInvalidLink : c.behaviour.readError;
    bool open = true;
    if (error == 0)
        error = awaitLock(c, lid, (flags & kWaitLock) != 0, lockTimeout, open);
    if (!open)
        return false;
    if (error == 0 && c.behaviour.readsEmpty)
        return send(c, {results(xid, {0u, 0u, 0u})}, true);
    if (error == 0) {
        const auto queued = [&] {
            const auto link = links_.find(lid);
            return link == links_.end() || !link->second.answers.empty();
        };
        switch (hold(c, milliseconds(ioTimeout), queued)) {
        case Wait::Ready:
            break;
        case Wait::TimedOut:
            error = kIoTimeout;
            break;
        case Wait::Ended:
            return false;
        }
    }
    std::shared_ptr<const Answer> answer;
    std::size_t from = 0;
    std::size_t count = 0;
    bool last = false;
    if (error == 0) {
        std::lock_guard lock(mutex_);
        const auto link = links_.find(lid);
        if (link == links_.end()) {
            error = kInvalidLink;
        } else {
            Link& l = link->second;
            answer = l.answers.front();
            from = l.taken;
            const std::size_t most = c.behaviour.readPiece != 0 ? c.behaviour.readPiece : requestSize;
            count = std::min({sizeOf(answer->reply) - from, static_cast<std::size_t>(requestSize), most});
            last = from + count == sizeOf(answer->reply);
            l.taken = last ? 0 : from + count;
            if (last)
                l.answers.pop_front();
        }
    }
    if (c.behaviour.pause.count() > 0 && hold(c, c.behaviour.pause, [] { return false; }) == Wait::Ended)
        return false;

    std::vector<std::string_view> payload;
    const std::string head = results(xid, {asWord(error),
                                           error != 0 ? 0u
                                           : last     ? kEndReason
                                                      : c.behaviour.shortReason,
                                           static_cast<std::uint32_t>(count)});
    payload.push_back(head);
    if (answer) {
        const std::string_view pieces[] = {answer->reply.head, answer->reply.body, answer->reply.tail};
        for (const std::string_view slice : streamSlice(pieces, from, count))
            payload.push_back(slice);
    }
    payload.push_back(std::string_view("\0\0\0", 3).substr(0, (4 - count % 4) % 4));
    return send(c, payload, true);
}

bool Vxi11Server::deviceClear(Connection& c, std::uint32_t xid, std::string_view args)
{
    xdr::Reader r(args);
    const std::int32_t lid = r.signedWord();
    const std::uint32_t flags = r.word();
    const std::uint32_t lockTimeout = r.word();
    r.word(); // io_timeout: a clear takes no time here
    if (!r.done())
        return send(c, {acceptedReply(xid, kGarbageArgs)}, false);
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        known = links_.count(lid) != 0;
    }
    std::int32_t error = known ? 0 : kInvalidLink;
    bool open = true;
    if (error == 0)
        error = awaitLock(c, lid, (flags & kWaitLock) != 0, lockTimeout, open);
    if (!open)
        return false;
    if (error == 0) {
        std::lock_guard lock(mutex_);
        const auto link = links_.find(lid);
        if (link == links_.end()) {
            error = kInvalidLink;
        } else {
            link->second.message.clear();
            link->second.answers.clear();
            link->second.taken = 0;
        }
    }
    return send(c, {results(xid, {asWord(error)})}, false);
}

bool Vxi11Server::destroyLink(Connection& c, std::uint32_t xid, std::string_view args)
{
    xdr::Reader r(args);
    const std::int32_t lid = r.signedWord();
    if (!r.done())
        return send(c, {acceptedReply(xid, kGarbageArgs)}, false);
    std::int32_t error = 0;
    {
        std::lock_guard lock(mutex_);
        if (links_.erase(lid) == 0) {
            error = kInvalidLink;
        } else {
            ++links_destroyed_;
            if (locked_by_ == lid)
                locked_by_.reset();
        }
    }
    changed_.notify_all();
    return send(c, {results(xid, {asWord(error)})}, false);
}

// Sends one reply record, cut into fragments as the behaviour says; false once the
// connection should end (closeAfter cuts device_read replies).
bool Vxi11Server::send(Connection& c, const std::vector<std::string_view>& payload, bool readReply)
{
    std::size_t total = 0;
    for (const std::string_view piece : payload)
        total += piece.size();
    const std::size_t step = std::min(c.behaviour.fragment != 0 ? c.behaviour.fragment : total, kMostFragment);
    const auto stop = [this] { return stopped(); };
    for (std::size_t at = 0; at < total; at += step) {
        const std::size_t n = std::min(step, total - at);
        std::string mark;
        be::append32(mark, (at + n == total ? 0x80000000u : 0u) | static_cast<std::uint32_t>(n));
        std::vector<std::string_view> stream{mark};
        for (const std::string_view slice : streamSlice(payload, at, n))
            stream.push_back(slice);
        std::size_t length = mark.size() + n;
        bool cut = false;
        if (readReply && c.behaviour.closeAfter) {
            const std::size_t left = *c.behaviour.closeAfter - std::min(c.readSent, *c.behaviour.closeAfter);
            cut = left <= length;
            length = std::min(length, left);
            c.readSent += length;
        }
        if (!sendAll(c.fd, streamSlice(stream, 0, length), stop) || cut)
            return false;
    }
    return true;
}

} // namespace vorn::test
