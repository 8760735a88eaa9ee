#include "discovery/rpc.h"

#include "core/bigendian.h"

#include <initializer_list>

namespace vorn::discovery::rpc {
namespace {

constexpr std::uint32_t kCall = 0, kReply = 1;
constexpr std::uint32_t kRpcVersion = 2;
constexpr std::uint32_t kPortmapperProgram = 100000, kPortmapperVersion = 2, kGetPort = 3;
constexpr std::uint32_t kVxi11CoreProgram = 395183, kVxi11CoreVersion = 1, kTcp = 6;
constexpr std::uint32_t kAuthNone = 0;
constexpr std::uint32_t kMsgAccepted = 0, kSuccess = 0;
constexpr std::uint32_t kMaxAuthBody = 400;

} // namespace

std::string getPortCall(std::uint32_t xid)
{
    std::string call;
    for (const std::uint32_t word : {xid, kCall, kRpcVersion, kPortmapperProgram, kPortmapperVersion, kGetPort,
                                     kAuthNone, 0u, kAuthNone, 0u, kVxi11CoreProgram, kVxi11CoreVersion, kTcp, 0u})
        be::append32(call, word);
    return call;
}

std::optional<std::uint16_t> readGetPortReply(std::string_view datagram, std::uint32_t xid)
{
    // xid, msg_type, reply_stat, verifier flavour and length; then the padded verifier
    // body, accept_stat and the port.
    constexpr std::size_t kHead = 5 * 4, kTail = 2 * 4;
    if (datagram.size() < kHead + kTail)
        return std::nullopt;
    const auto word = [&](std::size_t at) { return be::read(datagram, at, 4); };
    if (word(0) != xid || word(4) != kReply || word(8) != kMsgAccepted)
        return std::nullopt;
    const std::uint32_t bodyLength = word(16);
    if (bodyLength > kMaxAuthBody)
        return std::nullopt;
    const std::size_t tail = kHead + (bodyLength + 3) / 4 * 4;
    if (datagram.size() != tail + kTail || word(tail) != kSuccess)
        return std::nullopt;
    const std::uint32_t port = word(tail + 4);
    if (port == 0 || port > 0xffff)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

} // namespace vorn::discovery::rpc
