// The SCPI client's reply readers (text, and the binary reply: a definite-length block,
// "#0", a bare image, a prefix before "#") against a reply cut into transfers of the
// input's choosing.
//
// Input layout:
//   byte 0      how to run: bits 0-1 the reply kind (STRING, RAW_BIN, SCPI_BIN, NO_RET),
//               bits 2-3 the argument (none, texts, a raw block, a ready-made block),
//               bit 4 a second run (STRING) on what is left, bit 5 a port whose write
//               fails, bit 6 the client's debug lines, bit 7 a link that marks message
//               ends (the reply's last byte ends its message)
//   byte 1      n, the length of the transfer schedule
//   n bytes     the schedule, used in a cycle: 0 = as much as the client asks for,
//               0xFF = an empty successful transfer (a USB zero-length packet), else at
//               most that many bytes
//   the rest    the instrument's reply; once it is used up the port fails and closes, as
//               a TCP port does when the peer ends the stream

#include "core/link/connection.h"
#include "core/image/screenformat.h"
#include "core/diag.h"
#include "core/link/iport.h"
#include "core/link/receiveappend.h"
#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vorn::link::Arg;
using vorn::link::Bytes;
using vorn::link::CMD_TYPE;
using vorn::link::RET_TYPE;

class ScriptedPort final : public vorn::link::IPort {
public:
    ScriptedPort(std::string_view reply, std::string_view schedule, bool writeFails, bool marksEnds)
        : reply_(reply),
          schedule_(schedule),
          write_fails_(writeFails),
          marks_ends_(marksEnds)
    {
    }

    std::vector<std::string> connections() const override { return {"fuzz"}; }
    bool isclosed() const override { return !open_; }
    bool marksMessageEnds() const override { return marks_ends_; }
    bool atMessageEnd() const override { return marks_ends_ && open_ && reply_.empty(); }

private:
    vorn::Status _open(std::size_t) override
    {
        open_ = true;
        return {};
    }
    void _close() override { open_ = false; }
    vorn::link::WriteResult _write(std::string_view data) override
    {
        if (write_fails_)
            return vorn::failed<std::size_t>(vorn::Failure::PeerClosed);
        return data.size();
    }
    vorn::Status _readAppend(std::string& into, std::size_t bufferSize) override
    {
        if (reply_.empty())
            return {vorn::Failure::PeerClosed};
        // Through the ports' own receive helper, as a socket fills the room it is given.
        const std::size_t take = std::min(nextTransfer(bufferSize), reply_.size());
        const auto got = vorn::link::receiveAppend(into, bufferSize, [&](char* room, std::size_t) {
            std::copy_n(reply_.data(), take, room);
            return vorn::Result<std::size_t>(take);
        });
        reply_.remove_prefix(take);
        return vorn::statusOf(got);
    }

    std::size_t nextTransfer(std::size_t bufferSize)
    {
        if (schedule_.empty())
            return bufferSize;
        const auto step = static_cast<std::uint8_t>(schedule_[next_++ % schedule_.size()]);
        // Bounded so that a schedule of empty transfers still ends.
        if (step == 0xFF && empty_transfers_ < 64) {
            ++empty_transfers_;
            return 0;
        }
        return step == 0 || step == 0xFF ? bufferSize : std::min<std::size_t>(step, bufferSize);
    }

    std::string_view reply_;
    std::string_view schedule_;
    bool write_fails_;
    bool marks_ends_;
    bool open_ = true;
    std::size_t next_ = 0;
    int empty_transfers_ = 0;
};

Arg argumentOf(unsigned kind, std::string_view reply)
{
    if (kind == 0)
        return {};
    if (kind == 1)
        return std::vector<std::string>{"1", "two"};
    return Bytes{reply};
}

vorn::link::CMD_TYPE commandTypeOf(unsigned kind)
{
    const vorn::link::CMD_TYPE types[] = {vorn::link::CMD_TYPE::STR_ARGS, vorn::link::CMD_TYPE::STR_ARGS, vorn::link::CMD_TYPE::RAW_BIN_ARG, vorn::link::CMD_TYPE::SCPI_BIN_ARG};
    return types[kind];
}

// A successful read of a definite-length block must be exactly its declared data bytes,
// ended by a byte after it or, where the link marks them, by the message's end.
bool blockMatchesReply(std::string_view block, std::string_view reply, bool withHeader, bool marksEnds)
{
    const std::size_t digits = static_cast<std::size_t>(reply[1] - '0');
    if (reply.size() < 2 + digits)
        return false;
    const std::size_t length = std::strtoull(std::string(reply.substr(2, digits)).c_str(), nullptr, 10);
    const std::string_view expected = reply.substr(withHeader ? 0 : 2 + digits, (withHeader ? 2 + digits : 0) + length);
    return block == expected && (reply.size() > 2 + digits + length || (marksEnds && reply.size() == 2 + digits + length));
}

bool startsDefiniteBlock(std::string_view reply)
{
    return reply.size() >= 2 && reply[0] == '#' && reply[1] >= '1' && reply[1] <= '9';
}

// Any other binary reply that is read gives bytes of the reply itself; a bare image, its
// first ones.
bool otherMatchesReply(std::string_view got, std::string_view reply)
{
    if (vorn::image::screenFormatOf(reply) != vorn::image::ScreenFormat::Unknown)
        return reply.starts_with(got);
    return reply.find(got) != std::string_view::npos;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vorn::diag::setSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto flags = static_cast<std::uint8_t>(input[0]);
    const std::size_t scheduleLength = std::min<std::size_t>(static_cast<std::uint8_t>(input[1]), size - 2);
    const std::string_view schedule = input.substr(2, scheduleLength);
    const std::string_view reply = input.substr(2 + scheduleLength);

    const vorn::link::RET_TYPE kinds[] = {vorn::link::RET_TYPE::STRING, vorn::link::RET_TYPE::RAW_BIN, vorn::link::RET_TYPE::SCPI_BIN, vorn::link::RET_TYPE::NO_RET};
    const vorn::link::RET_TYPE kind = kinds[flags & 3u];
    const unsigned argKind = (flags >> 2) & 3u;
    const bool secondRun = (flags & 0x10u) != 0;
    const bool writeFails = (flags & 0x20u) != 0;

    vorn::link::Scpiclient client((flags & 0x40u) != 0);
    const bool marksEnds = (flags & 0x80u) != 0;
    client.reset(std::make_unique<ScriptedPort>(reply, schedule, writeFails, marksEnds));

    const auto [ok, got] = client.run(commandTypeOf(argKind), kind, ":display:data?", argumentOf(argKind, reply));
    if (kind == vorn::link::RET_TYPE::STRING)
        check(vorn::text::validUtf8(got) == got);
    if (ok && (kind == vorn::link::RET_TYPE::RAW_BIN || kind == vorn::link::RET_TYPE::SCPI_BIN))
        check(startsDefiniteBlock(reply) ? blockMatchesReply(got, reply, kind == vorn::link::RET_TYPE::SCPI_BIN, marksEnds)
                                         : otherMatchesReply(got, reply));
    if (kind == vorn::link::RET_TYPE::NO_RET)
        check(got.empty());

    if (secondRun) {
        const auto [ok2, text] = client.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::STRING, "*IDN?");
        check(vorn::text::validUtf8(text) == text);
        (void)ok2;
    }
    return 0;
}
