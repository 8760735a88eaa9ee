// The HiSLIP link's strict reader on any stream: headers taken whole however the stream is
// cut, payloads bounded, message after message, as HislipPort reads its channels.
//
// Input layout:
//   byte 0      the most bytes one receive hands over (0 counts as 1)
//   the rest    the stream from the instrument

#include "core/link/hislip/hislip.h"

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

// Small, so that the bound is met often.
constexpr std::uint64_t kMost = 2048;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = std::max<std::size_t>(1, static_cast<unsigned char>(input[0]));
    const std::string_view stream = input.substr(1);
    namespace hislip = vorn::link::hislip;

    std::size_t at = 0;
    const auto receive = [&](std::string& into, std::size_t max) -> vorn::Status {
        check(max > 0);
        if (at == stream.size())
            return {vorn::Failure::PeerClosed};
        const std::size_t n = std::min({max, piece, stream.size() - at});
        into.append(stream.substr(at, n));
        at += n;
        return {};
    };
    for (;;) {
        const std::size_t start = at;
        const auto h = hislip::receiveHeader(kMost, receive);
        if (!h) {
            check(h.why == vorn::Failure::PeerClosed || h.why == vorn::Failure::HislipError);
            check(h.why == vorn::Failure::PeerClosed || at - start == hislip::kHeaderSize);
            return 0;
        }
        check(at - start == hislip::kHeaderSize);
        check(h.value.length <= kMost);
        check(static_cast<std::uint8_t>(h.value.type) <= hislip::kLastType);
        check(hislip::headerBytes(h.value) == stream.substr(start, hislip::kHeaderSize));
        std::string payload;
        while (payload.size() < h.value.length) {
            if (!receive(payload, static_cast<std::size_t>(h.value.length - payload.size())))
                return 0;
        }
        check(payload.size() == h.value.length);
        if (h.value.type == hislip::Type::AsyncMaxMsgSizeResponse) {
            const auto most = hislip::readSizePayload(payload);
            check(most.ok() == (payload.size() == 8));
        }
    }
}
