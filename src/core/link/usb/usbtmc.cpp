#include "core/link/usb/usbtmc.h"

#include "core/littleendian.h"

namespace vorn::link::usb::usbtmc {
namespace {

constexpr std::uint8_t kEom = 0x01;

std::string header(MsgId id, std::uint8_t tag)
{
    std::string h;
    h += static_cast<char>(id);
    h += static_cast<char>(tag);
    h += static_cast<char>(~tag & 0xff);
    h += '\0';
    return h;
}

std::uint8_t byteAt(std::string_view d, std::size_t at) { return static_cast<std::uint8_t>(d[at]); }

} // namespace

std::uint8_t nextTag(std::uint8_t tag) { return tag == 255 ? 1 : static_cast<std::uint8_t>(tag + 1); }

std::string devDepMsgOut(std::uint8_t tag, std::string_view data, bool eom)
{
    std::string t = header(kDevDepMsgOut, tag);
    le::append32(t, static_cast<std::uint32_t>(data.size()));
    t += static_cast<char>(eom ? kEom : 0);
    t.append(3, '\0');
    t += data;
    t.append((4 - t.size() % 4) % 4, '\0');
    return t;
}

std::string requestDevDepMsgIn(std::uint8_t tag, std::uint32_t most)
{
    std::string t = header(kRequestDevDepMsgIn, tag);
    le::append32(t, most);
    t.append(4, '\0'); // no termination character
    return t;
}

std::optional<MsgIn> readMsgIn(std::string_view h, std::uint8_t tag, std::uint32_t most)
{
    if (h.size() < kHeader || byteAt(h, 0) != kDevDepMsgIn || byteAt(h, 1) != tag
        || byteAt(h, 2) != static_cast<std::uint8_t>(~tag & 0xff) || byteAt(h, 3) != 0)
        return std::nullopt;
    const std::uint32_t size = le::read(h, 4, 4);
    const std::uint8_t attributes = byteAt(h, 8);
    // Only EOM and TermChar may be set; the reserved bytes are zero.
    if (size > most || (attributes & ~0x03u) != 0 || byteAt(h, 9) != 0 || byteAt(h, 10) != 0 || byteAt(h, 11) != 0)
        return std::nullopt;
    return MsgIn{size, (attributes & kEom) != 0};
}

bool isCapabilities(std::string_view reply)
{
    constexpr std::size_t kLength = 0x18;
    return reply.size() == kLength && byteAt(reply, 0) == kStatusSuccess;
}

} // namespace vorn::link::usb::usbtmc
