#include "core/link/hislip/hislipport.h"

#include "core/diag.h"
#include "core/link/receiveappend.h"
#include "core/link/resource.h"

#include <algorithm>

namespace vorn::link::hislip {
namespace {

// The most of the instrument's payload one message of ours carries, whatever it takes.
constexpr std::uint64_t kMostSendPiece = 1u << 20;
// What a dropped payload is read in.
constexpr std::size_t kSkipPiece = 65536;
// Messages the asynchronous channel may bring before the one the clear waits for
// (service requests): a peer that sends nothing else gives up sooner than the clear's wait.
constexpr int kMostAsyncOthers = 16;

Status hislipError(std::string how) { return {Failure::HislipError, {}, std::move(how)}; }
Status refused(std::string how) { return {Failure::InstrumentRefused, {}, std::move(how)}; }

Status unexpected(const Header& h, std::string_view where)
{
    return hislipError("an unexpected " + typeText(static_cast<std::uint8_t>(h.type)) + " " + std::string(where));
}

constexpr std::string_view kNotBuilt = "TLS and SASL are not built into this program";

} // namespace

HislipPort::HislipPort(net::TcpEndpoint host, std::string subAddress, net::SocketWaits waits)
    : IPort({"there is no connection", "you have exception in hislip sending", "you have exception in hislip recving"}),
      host_(std::move(host)),
      sub_address_(std::move(subAddress)),
      resource_(resourceText({Resource::Hislip, host_, sub_address_})),
      waits_(waits)
{
}

HislipPort::~HislipPort() { close(); }

std::vector<std::string> HislipPort::connections() const { return {resource_}; }

bool HislipPort::isclosed() const { return !sync_.valid(); }

Status HislipPort::send(net::Socket& channel, std::string_view message)
{
    const auto sent = channel.sendAll(message);
    return sent ? Status() : statusOf(sent);
}

Result<Header> HislipPort::nextHeader(net::Socket& channel, std::chrono::milliseconds wait)
{
    channel.setIdle(wait);
    return receiveHeader(kMostPayload,
                         [&](std::string& into, std::size_t max) { return receiveFrom(channel, into, max); });
}

Status HislipPort::skip(net::Socket& channel, std::uint64_t bytes)
{
    std::string scrap;
    while (bytes > 0) {
        scrap.clear();
        if (const Status got =
                receiveFrom(channel, scrap, static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kSkipPiece)));
            !got)
            return got;
        bytes -= scrap.size();
    }
    return {};
}

// The code is in the control byte; the payload, the instrument's own words, is dropped.
Status HislipPort::instrumentError(net::Socket& channel, const Header& h)
{
    if (const Status skipped = skip(channel, h.length); !skipped)
        return skipped;
    if (h.type == Type::FatalError && h.control == kFatalSecureConnectionFailed)
        return refused("it requires a secure connection (HiSLIP 2.0): " + std::string(kNotBuilt));
    if (h.type == Type::Error && h.control == kErrorAuthenticationFailed)
        return refused("it requires credentials (HiSLIP 2.0): " + std::string(kNotBuilt));
    return refused(h.type == Type::FatalError ? fatalErrorText(h.control) : errorText(h.control));
}

Status HislipPort::_open(std::size_t)
{
    _drop();
    const auto fail = [this](Status why) {
        diag::say("cannot open", resource_);
        _drop();
        return why;
    };
    const auto deadline = std::chrono::steady_clock::now() + waits_.connect;
    if (const Status done = handshake(deadline); !done)
        return fail(done);
    sync_.setIdle(waits_.idle);
    return {};
}

Status HislipPort::handshake(std::chrono::steady_clock::time_point deadline)
{
    const auto addresses = net::resolve(host_);
    if (!addresses)
        return statusOf(addresses);
    auto connected = net::Socket::connect(addresses.value, waits_, cancel_);
    if (!connected)
        return statusOf(connected);
    sync_ = std::move(connected.value);
    sync_.setNoDelay();

    // An instrument that does not know the sub-address answers with a FatalError or ends
    // the connection; either way the line names it.
    const std::string which = "the sub-address " + sub_address_;
    const auto named = [&](Status why) {
        if (why.why == Failure::PeerClosed)
            return refused("it ended the connection at " + which);
        if (why.why == Failure::InstrumentRefused)
            why.detail += ", at " + which;
        return why;
    };
    if (const Status sent = send(
            sync_, messageBytes(Type::Initialize, 0, std::uint32_t{kClientVersion} << 16 | kVendorId, sub_address_));
        !sent)
        return sent;
    const auto init = nextHeader(sync_, timeLeft(deadline));
    if (!init)
        return named(statusOf(init));
    if (init.value.type == Type::FatalError || init.value.type == Type::Error)
        return named(instrumentError(sync_, init.value));
    if (init.value.type != Type::InitializeResponse || init.value.length != 0)
        return unexpected(init.value, "in answer to Initialize");
    if ((init.value.control & (kEncryptionMandatory | kInitialEncryption)) != 0)
        return refused("it requires encryption (HiSLIP 2.0): " + std::string(kNotBuilt));
    overlap_ = (init.value.control & kOverlap) != 0;
    session_ = static_cast<std::uint16_t>(init.value.parameter & 0xffff);

    connected = net::Socket::connect(addresses.value, waits_, cancel_);
    if (!connected)
        return statusOf(connected);
    async_ = std::move(connected.value);
    async_.setNoDelay();
    if (const Status sent = send(async_, messageBytes(Type::AsyncInitialize, 0, session_)); !sent)
        return sent;
    const auto asyncInit = nextHeader(async_, timeLeft(deadline));
    if (!asyncInit)
        return statusOf(asyncInit);
    if (asyncInit.value.type == Type::FatalError || asyncInit.value.type == Type::Error)
        return instrumentError(async_, asyncInit.value);
    if (asyncInit.value.type != Type::AsyncInitializeResponse || asyncInit.value.length != 0)
        return unexpected(asyncInit.value, "in answer to AsyncInitialize");

    if (const Status sent = send(async_, messageBytes(Type::AsyncMaxMsgSize, 0, 0, sizePayload(kMostPayload))); !sent)
        return sent;
    const auto sized = nextHeader(async_, timeLeft(deadline));
    if (!sized)
        return statusOf(sized);
    if (sized.value.type != Type::AsyncMaxMsgSizeResponse)
        return unexpected(sized.value, "in answer to AsyncMaxMsgSize");
    std::string payload;
    // nextHeader held the length to kMostPayload, which a 32-bit size_t holds too.
    const auto length = static_cast<std::size_t>(sized.value.length);
    while (payload.size() < length) {
        if (const Status got = receiveFrom(async_, payload, length - payload.size()); !got)
            return got;
    }
    const auto most = readSizePayload(payload);
    if (!most)
        return statusOf(most);
    // A message of ours is its header and at least one byte.
    if (most.value <= kHeaderSize)
        return hislipError("a maximum message size of " + std::to_string(most.value) + " bytes");
    instrument_max_ = most.value;
    next_id_ = kFirstMessageId;
    return {};
}

void HislipPort::_close()
{
    sync_.shutdownAndClose();
    async_.shutdownAndClose();
    _drop();
}

void HislipPort::_drop()
{
    if (sync_.valid() && async_.valid() && instrument_max_ != 0)
        clearDevice();
    sync_ = net::Socket();
    async_ = net::Socket();
    instrument_max_ = 0;
    session_ = 0;
    overlap_ = false;
    next_id_ = kFirstMessageId;
    reply_id_ = 0;
    rmt_delivered_ = false;
    message_id_ = 0;
    payload_left_ = 0;
    message_ends_ = false;
    at_end_ = false;
}

bool HislipPort::clearDevice()
{
    // The cancel that may have ended the transfer must not end its clean-up.
    sync_.watch(nullptr);
    async_.watch(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + kClearWait;
    if (!send(async_, messageBytes(Type::AsyncDeviceClear, 0, 0)))
        return false;
    std::uint8_t feature = 0;
    for (int others = 0;; ++others) {
        const auto h = nextHeader(async_, timeLeft(deadline));
        if (!h || others == kMostAsyncOthers || !skip(async_, h.value.length))
            return false;
        if (h.value.type == Type::AsyncDeviceClearAcknowledge) {
            feature = h.value.control & kOverlap;
            break;
        }
    }
    // What the synchronous channel still holds of the interrupted reply goes first.
    if (!skip(sync_, payload_left_) || !send(sync_, messageBytes(Type::DeviceClearComplete, feature, 0)))
        return false;
    for (;;) {
        const auto h = nextHeader(sync_, timeLeft(deadline));
        if (!h || !skip(sync_, h.value.length))
            return false;
        if (h.value.type == Type::DeviceClearAcknowledge)
            return true;
    }
}

WriteResult HislipPort::_write(std::string_view data)
{
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(instrument_max_ - kHeaderSize, kMostSendPiece));
    std::string message;
    std::size_t done = 0;
    do {
        const std::string_view part = data.substr(done, piece);
        const bool last = done + part.size() == data.size();
        const std::uint8_t control = rmt_delivered_ ? kRmtDelivered : 0;
        message = headerBytes({last ? Type::DataEnd : Type::Data, control, next_id_, part.size()});
        message += part;
        if (const Status sent = send(sync_, message); !sent)
            return failed<std::size_t>(sent.why, 0, sent.detail);
        rmt_delivered_ = false;
        if (last) {
            reply_id_ = next_id_;
            at_end_ = false;
        }
        next_id_ += 2;
        done += part.size();
    } while (done < data.size());
    return data.size();
}

Status HislipPort::_readAppend(std::string& into, std::size_t bufferSize)
{
    const auto wait = replyWait(waits_.idle);
    for (;;) {
        if (payload_left_ > 0 && message_id_ != reply_id_) {
            // The rest of a reply that came too late for its query.
            if (const Status dropped = skip(sync_, payload_left_); !dropped)
                return dropped;
            payload_left_ = 0;
            continue;
        }
        if (payload_left_ > 0) {
            sync_.setIdle(wait);
            const std::size_t before = into.size();
            const std::size_t max = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, payload_left_));
            if (const Status got = receiveFrom(sync_, into, max); !got)
                return got;
            payload_left_ -= into.size() - before;
            at_end_ = message_ends_ && payload_left_ == 0;
            rmt_delivered_ = rmt_delivered_ || at_end_;
            return {};
        }
        const auto h = nextHeader(sync_, wait);
        if (!h)
            return statusOf(h);
        switch (h.value.type) {
        case Type::Data:
        case Type::DataEnd:
            message_id_ = h.value.parameter;
            payload_left_ = h.value.length;
            message_ends_ = h.value.type == Type::DataEnd;
            if (payload_left_ == 0 && message_id_ == reply_id_) {
                // An empty DataEnd ends what was handed out before it.
                at_end_ = message_ends_;
                rmt_delivered_ = rmt_delivered_ || at_end_;
                return {};
            }
            break;
        case Type::Interrupted:
            if (const Status dropped = skip(sync_, h.value.length); !dropped)
                return dropped;
            break;
        case Type::Error:
        case Type::FatalError:
            return instrumentError(sync_, h.value);
        default:
            return unexpected(h.value, "in a reply");
        }
    }
}

} // namespace vorn::link::hislip
