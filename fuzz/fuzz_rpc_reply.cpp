// The portmapper reply reader on any datagram. A port it gives must come from a reply of
// exactly the accepted, successful shape for the xid asked about.
//
// Input layout:
//   bytes 0-3   the xid the call carried (big-endian)
//   the rest    the datagram that came back

#include "core/bigendian.h"
#include "core/link/vxi11/oncrpc.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using vorn::link::vxi11::rpc::getPortCall;
using vorn::link::vxi11::rpc::readGetPortReply;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// xid, REPLY, MSG_ACCEPTED, a verifier of at most 400 bytes padded to whole words,
// SUCCESS, then the port as the last word.
bool isAcceptedSuccess(std::string_view d, std::uint32_t xid, std::uint16_t port)
{
    const auto word = [&](std::size_t at) { return vorn::be::read(d, at, 4); };
    if (d.size() < 28 || d.size() % 4 != 0 || word(0) != xid || word(4) != 1 || word(8) != 0)
        return false;
    const std::uint32_t body = word(16);
    return body <= 400 && 20 + (body + 3) / 4 * 4 + 8 == d.size() && word(d.size() - 8) == 0
           && word(d.size() - 4) == port;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::uint32_t xid = vorn::be::read(input, 0, 4);
    const std::string_view datagram = input.substr(4);

    const auto port = readGetPortReply(datagram, xid);
    if (port) {
        check(*port >= 1);
        check(isAcceptedSuccess(datagram, xid, *port));
        check(!readGetPortReply(datagram, xid + 1));
        check(!readGetPortReply(datagram.substr(0, datagram.size() - 1), xid));
        check(!readGetPortReply(std::string(datagram) + '\0', xid));
    }
    check(!readGetPortReply(getPortCall(xid), xid));
    return 0;
}
