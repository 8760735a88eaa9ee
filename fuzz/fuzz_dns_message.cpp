// The DNS message reader on any datagram. A message it takes must hold only records of the
// four kinds the search uses, with names that the query writer can encode again, and must
// end exactly where the bytes do.

#include "core/bigendian.h"
#include "discovery/dns.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vorn::discovery::dns;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Labels of 1 to 63 bytes, at most 255 bytes on the wire; and the query writer agrees.
void checkName(const Name& name)
{
    std::size_t wire = 1;
    for (const std::string& label : name) {
        check(!label.empty() && label.size() <= 63);
        wire += 1 + label.size();
    }
    check(wire <= 255);
    const std::string asked = query({{name, kTypeA}});
    check(!asked.empty());
    const auto back = readMessage(asked);
    check(back && !back->response && back->records.empty());
}

void checkRecord(const Record& r)
{
    checkName(r.name);
    checkName(r.target);
    check(r.type == kTypeA || r.type == kTypePtr || r.type == kTypeSrv || r.type == kTypeTxt);
    check(r.target.empty() || r.type == kTypePtr || r.type == kTypeSrv);
    check(r.port == 0 || r.type == kTypeSrv);
    check(r.address == vorn::link::net::Octets{} || r.type == kTypeA);
    check(r.texts.empty() || r.type == kTypeTxt);
    for (const std::string& text : r.texts)
        check(text.size() <= 255);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto message = readMessage(bytes);
    if (!message)
        return 0;

    const std::uint32_t flags = vorn::be::read(bytes, 2, 2);
    check(message->id == vorn::be::read(bytes, 0, 2));
    check(message->response == ((flags & 0x8000) != 0));
    check((flags & 0x780f) == 0); // opcode and rcode
    // The smallest record is a root owner, its fixed fields and an empty rdata.
    check(message->records.size() * 11 <= size - 12);
    for (const Record& record : message->records)
        checkRecord(record);

    // The counts and lengths account for every byte: one less or one more is refused.
    check(!readMessage(bytes.substr(0, size - 1)));
    check(!readMessage(std::string(bytes) + '\0'));
    return 0;
}
