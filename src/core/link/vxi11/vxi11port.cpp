#include "core/link/vxi11/vxi11port.h"

#include "core/diag.h"
#include "core/failure_text.h"
#include "core/link/receiveappend.h"
#include "core/link/resource.h"
#include "core/link/vxi11/oncrpc.h"
#include "core/link/vxi11/vxi11.h"

#include <algorithm>
#include <limits>
#include <random>

namespace vorn::link::vxi11 {
namespace {

// create_link's clientId, which the instrument only hands back in service requests.
constexpr std::uint32_t kClientId = 0x766f726e; // "vorn"
// The most one device_read asks for: a screen of megabytes comes in a few calls, and one
// reply's record stays far below rpc::kMostRecord.
constexpr std::uint32_t kReadRequest = 1u << 20;
// The most one device_write carries, whatever the instrument says it takes.
constexpr std::size_t kMostWritePiece = 1u << 20;
// device_reads in a row that bring neither data nor END before the read fails: each such
// answer comes at once, so no wait would ever end the asking.
constexpr std::size_t kMostEmptyReads = 3;

std::uint32_t milliseconds(std::chrono::milliseconds wait)
{
    return static_cast<std::uint32_t>(
        std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, std::numeric_limits<std::uint32_t>::max()));
}

Status protocolError(std::string how) { return {Failure::ProtocolError, {}, std::move(how)}; }

// The instrument's error code, with its words; its I/O timeout names the limit it was given.
Status instrumentError(std::int32_t error, std::chrono::milliseconds given)
{
    const Failure why = vxi11::failureOf(error);
    return {why, {}, why == Failure::NoReply ? secondsText(given) : vxi11::errorText(error)};
}

// The port a host's portmapper gives for the VXI-11 core channel: one call, one reply,
// then the connection ends.
Result<std::uint16_t> askPortmapper(const net::SocketAddresses& at, const net::SocketWaits& waits,
                                    const CancelFlag* cancel, std::uint32_t xid)
{
    auto connected = net::Socket::connect(at, waits, cancel);
    if (!connected)
        return failed<std::uint16_t>(connected.why, 0, connected.detail);
    net::Socket& socket = connected.value;
    std::string reply;
    if (const auto sent = socket.sendAll(rpc::recordOf(rpc::getPortCall(xid))); !sent)
        return failed<std::uint16_t>(sent.why, 0, sent.detail);
    if (const Status got = rpc::readRecord(
            reply, rpc::kMostRecord, [&](std::string& into, std::size_t max) { return receiveFrom(socket, into, max); });
        !got)
        return failed<std::uint16_t>(got.why, 0, got.detail);
    socket.shutdownAndClose();
    const auto port = rpc::readGetPortResult(reply, xid);
    if (!port)
        return failed<std::uint16_t>(Failure::ProtocolError, 0, "its portmapper's reply is no GETPORT result");
    if (*port == 0)
        return failed<std::uint16_t>(Failure::NoService);
    return *port;
}

} // namespace

Vxi11Port::Vxi11Port(net::TcpEndpoint host, std::string device, net::SocketWaits waits)
    : IPort({"there is no connection", "you have exception in vxi-11 sending", "you have exception in vxi-11 recving"}),
      host_(std::move(host)),
      device_(std::move(device)),
      resource_(resourceText({Resource::Instr, host_, device_})),
      waits_(waits),
      xid_(static_cast<std::uint32_t>(std::random_device()()))
{
}

Vxi11Port::~Vxi11Port() { close(); }

std::vector<std::string> Vxi11Port::connections() const { return {resource_}; }

Status Vxi11Port::_open(std::size_t)
{
    _drop();
    const auto fail = [this](Status why) {
        diag::say("cannot open", resource_);
        _drop();
        return why;
    };
    const auto portmapper = net::resolve(host_);
    if (!portmapper)
        return fail(statusOf(portmapper));
    const auto corePort = askPortmapper(portmapper.value, waits_, cancel_, xid_++);
    if (!corePort)
        return fail(statusOf(corePort));
    net::TcpEndpoint core = host_;
    core.port = corePort.value;
    const auto addresses = net::resolve(core);
    if (!addresses)
        return fail(statusOf(addresses));
    auto connected = net::Socket::connect(addresses.value, waits_, cancel_);
    if (!connected)
        return fail(statusOf(connected));
    socket_ = std::move(connected.value);

    const auto results =
        call(vxi11::kCreateLink, vxi11::createLinkArguments(kClientId, milliseconds(waits_.idle), device_));
    if (!results)
        return fail(statusOf(results));
    const auto created = vxi11::readCreateLink(results.value);
    if (!created)
        return fail(protocolError("create_link's results are malformed"));
    if (created->error != 0)
        return fail(instrumentError(created->error, waits_.idle));
    link_ = created->link;
    // The standard asks for at least 1024; a smaller word is taken as it is, if not 0.
    write_piece_ = std::clamp<std::size_t>(created->maxRecvSize, 1, kMostWritePiece);
    return {};
}

void Vxi11Port::_close()
{
    // The instrument forgets the link either way; its error, if any, changes nothing now.
    call(vxi11::kDestroyLink, vxi11::destroyLinkArguments(link_));
    socket_.shutdownAndClose();
    _drop();
}

void Vxi11Port::_drop()
{
    socket_ = net::Socket();
    link_ = 0;
    write_piece_ = 0;
    empty_reads_ = 0;
    record_.refill();
}

Status Vxi11Port::receiveRecord()
{
    return rpc::readRecord(record_.refill(), rpc::kMostRecord,
                           [this](std::string& into, std::size_t max) { return receiveFrom(socket_, into, max); });
}

Result<std::string_view> Vxi11Port::call(std::uint32_t procedure, std::string_view arguments)
{
    const std::uint32_t xid = xid_++;
    const auto sent = socket_.sendAll(
        rpc::recordOf(rpc::callMessage({xid, rpc::kVxi11CoreProgram, rpc::kVxi11CoreVersion, procedure}, arguments)));
    if (!sent)
        return failed<std::string_view>(sent.why, {}, sent.detail);
    if (const Status got = receiveRecord(); !got)
        return failed<std::string_view>(got.why, {}, got.detail);
    const rpc::Reply reply = rpc::readReply(record_.bytes(), xid);
    if (reply.answer != rpc::Answer::Results)
        return failed<std::string_view>(Failure::ProtocolError, {}, rpc::answerText(reply.answer));
    return reply.results;
}

WriteResult Vxi11Port::_write(std::string_view data)
{
    const std::uint32_t wait = milliseconds(waits_.idle);
    std::size_t done = 0;
    do {
        const std::string_view piece = data.substr(done, write_piece_);
        const bool last = done + piece.size() == data.size();
        const auto results = call(vxi11::kDeviceWrite,
                                  vxi11::deviceWriteArguments(link_, wait, wait, last ? vxi11::kFlagEnd : 0, piece));
        if (!results)
            return failed<std::size_t>(results.why, 0, results.detail);
        const auto written = vxi11::readWrite(results.value);
        if (!written)
            return failed<std::size_t>(Failure::ProtocolError, 0, "device_write's results are malformed");
        if (written->error != 0) {
            const Status why = instrumentError(written->error, waits_.idle);
            return failed<std::size_t>(why.why, 0, why.detail);
        }
        // An instrument may take less than a piece; none at all would never end.
        if (written->size == 0 && !piece.empty())
            return failed<std::size_t>(Failure::ProtocolError, 0, "the instrument took none of the bytes");
        if (written->size > piece.size())
            return failed<std::size_t>(Failure::ProtocolError, 0, "the instrument took more bytes than were sent");
        done += written->size;
    } while (done < data.size());
    return data.size();
}

Status Vxi11Port::_readAppend(std::string& into, std::size_t bufferSize)
{
    if (record_.empty()) {
        const auto limit = replyWait(waits_.idle);
        const std::uint32_t wait = milliseconds(limit);
        const auto results = call(vxi11::kDeviceRead, vxi11::deviceReadArguments(link_, kReadRequest, wait, wait));
        if (!results)
            return statusOf(results);
        const auto got = vxi11::readRead(results.value, kReadRequest);
        if (!got)
            return protocolError("device_read's results are malformed");
        if (got->error != 0)
            return instrumentError(got->error, limit);
        ended_ = (got->reason & vxi11::kReasonEnd) != 0;
        empty_reads_ = got->data.empty() && !ended_ ? empty_reads_ + 1 : 0;
        if (empty_reads_ == kMostEmptyReads)
            return protocolError("the instrument's reads bring neither data nor END");
        const auto at = static_cast<std::size_t>(got->data.data() - record_.bytes().data());
        record_.serve(at, at + got->data.size());
    }
    record_.handOut(into, bufferSize);
    return {};
}

bool Vxi11Port::isclosed() const { return !socket_.valid(); }

} // namespace vorn::link::vxi11
