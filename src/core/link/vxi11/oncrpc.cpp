#include "core/link/vxi11/oncrpc.h"

#include "core/link/vxi11/xdr.h"

#include <initializer_list>

namespace vorn::link::vxi11::rpc {
namespace {

constexpr std::uint32_t kCall = 0, kReply = 1;
constexpr std::uint32_t kRpcVersion = 2;
constexpr std::uint32_t kPortmapperProgram = 100000, kPortmapperVersion = 2, kGetPort = 3;
constexpr std::uint32_t kTcp = 6;
constexpr std::uint32_t kAuthNone = 0;
constexpr std::uint32_t kMsgAccepted = 0, kMsgDenied = 1;
constexpr std::size_t kMaxAuthBody = 400;

} // namespace

std::string callMessage(const Call& call, std::string_view arguments)
{
    std::string message;
    for (const std::uint32_t word :
         {call.xid, kCall, kRpcVersion, call.program, call.version, call.procedure, kAuthNone, 0u, kAuthNone, 0u})
        xdr::putWord(message, word);
    return message += arguments;
}

Reply readReply(std::string_view message, std::uint32_t xid)
{
    xdr::Reader r(message);
    if (r.word() != xid || r.word() != kReply)
        return {};
    const std::uint32_t status = r.word();
    if (status == kMsgDenied && r.ok())
        return {Answer::Denied, {}};
    if (status != kMsgAccepted)
        return {};
    r.word(); // the verifier's flavour
    r.opaque(kMaxAuthBody);
    const std::uint32_t accepted = r.word();
    if (!r.ok())
        return {};
    switch (accepted) {
    case 0:
        return {Answer::Results, r.rest()};
    case 1:
    case 2:
        return {Answer::NoProgram, {}};
    case 3:
        return {Answer::NoProcedure, {}};
    case 4:
        return {Answer::BadArguments, {}};
    default:
        return {Answer::SystemError, {}};
    }
}

std::string answerText(Answer answer)
{
    switch (answer) {
    case Answer::Results:
        return "results";
    case Answer::NotAReply:
        return "an answer that is no reply to the call";
    case Answer::Denied:
        return "the call was denied";
    case Answer::NoProgram:
        return "the program is not served there";
    case Answer::NoProcedure:
        return "the procedure is not served there";
    case Answer::BadArguments:
        return "the call's arguments were not understood";
    case Answer::SystemError:
        return "the server failed";
    }
    return "an unknown answer";
}

std::string recordOf(std::string_view message)
{
    std::string record;
    xdr::putWord(record, 0x80000000u | static_cast<std::uint32_t>(message.size()));
    return record += message;
}

std::string getPortCall(std::uint32_t xid)
{
    std::string mapping;
    for (const std::uint32_t word : {kVxi11CoreProgram, kVxi11CoreVersion, kTcp, 0u})
        xdr::putWord(mapping, word);
    return callMessage({xid, kPortmapperProgram, kPortmapperVersion, kGetPort}, mapping);
}

std::optional<std::uint16_t> readGetPortResult(std::string_view message, std::uint32_t xid)
{
    const Reply reply = readReply(message, xid);
    if (reply.answer != Answer::Results)
        return std::nullopt;
    xdr::Reader r(reply.results);
    const std::uint32_t port = r.word();
    if (!r.done() || port > 0xffff)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

std::optional<std::uint16_t> readGetPortReply(std::string_view datagram, std::uint32_t xid)
{
    const auto port = readGetPortResult(datagram, xid);
    if (port == 0)
        return std::nullopt;
    return port;
}

} // namespace vorn::link::vxi11::rpc
