// The VXI-11 link's reply reader on any stream: record marking, the RPC reply and the
// results of one call, as Vxi11Port reads them from its socket.
//
// Input layout:
//   byte 0      the most bytes one receive hands over (0 counts as 1)
//   byte 1      whose results these are: 0 create_link, 1 device_write, 2 device_read, 3 destroy_link
//   bytes 2-5   the xid the call carried (big-endian)
//   the rest    the stream from the instrument

#include "core/bigendian.h"
#include "core/link/vxi11/oncrpc.h"
#include "core/link/vxi11/vxi11.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr std::size_t kMost = 4096;
constexpr std::size_t kRequested = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = std::max<std::size_t>(1, static_cast<unsigned char>(input[0]));
    const unsigned call = static_cast<unsigned char>(input[1]) % 4;
    const std::uint32_t xid = vorn::be::read(input, 2, 4);
    const std::string_view stream = input.substr(6);

    std::size_t at = 0;
    std::string record = "stale";
    const vorn::Status got =
        vorn::link::vxi11::rpc::readRecord(record, kMost, [&](std::string& into, std::size_t max) -> vorn::Status {
            check(max > 0);
            if (at == stream.size())
                return {vorn::Failure::PeerClosed};
            const std::size_t n = std::min({max, piece, stream.size() - at});
            into.append(stream.substr(at, n));
            at += n;
            return {};
        });
    if (!got) {
        check(got.why == vorn::Failure::PeerClosed || got.why == vorn::Failure::ProtocolError);
        return 0;
    }
    check(record.size() <= kMost);
    check(record.size() <= at);

    const auto reply = vorn::link::vxi11::rpc::readReply(record, xid);
    if (reply.answer != vorn::link::vxi11::rpc::Answer::Results) {
        check(reply.results.empty());
        return 0;
    }
    check(reply.results.data() >= record.data() && reply.results.end() == std::string_view(record).end());
    namespace vxi11 = vorn::link::vxi11;
    switch (call) {
    case 0:
        if (vxi11::readCreateLink(reply.results))
            check(reply.results.size() == 16);
        break;
    case 1:
        if (vxi11::readWrite(reply.results))
            check(reply.results.size() == 8);
        break;
    case 2:
        if (const auto r = vxi11::readRead(reply.results, kRequested)) {
            check(r->data.size() <= kRequested);
            check(reply.results.size() == 12 + (r->data.size() + 3) / 4 * 4);
            check(r->data.data() == reply.results.data() + 12);
            check(!vxi11::readRead(reply.results, r->data.size() - (r->data.empty() ? 0 : 1)) || r->data.empty());
        }
        break;
    default:
        if (vxi11::readError(reply.results))
            check(reply.results.size() == 4);
    }
    return 0;
}
