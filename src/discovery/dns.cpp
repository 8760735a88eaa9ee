#include "discovery/dns.h"

#include "core/bigendian.h"

#include <algorithm>

namespace vorn::discovery::dns {
namespace {

constexpr std::size_t kHeader = 12;
constexpr std::size_t kMaxLabel = 63, kMaxName = 255;
// A name of 255 bytes holds at most 127 labels; one pointer per label is the most an
// encoder has reason to use.
constexpr int kMaxPointers = 128;
constexpr std::uint16_t kClassIn = 1;
// In a record's class: the cache-flush bit; in a question's: the unicast-response bit.
constexpr std::uint16_t kClassTopBit = 0x8000;
constexpr std::uint16_t kResponseFlag = 0x8000;

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameLabel(const std::string& a, const std::string& b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool appendName(std::string& into, const Name& name)
{
    std::size_t wire = 1;
    for (const std::string& label : name) {
        wire += 1 + label.size();
        if (label.empty() || label.size() > kMaxLabel || wire > kMaxName)
            return false;
        into += static_cast<char>(label.size());
        into += label;
    }
    into += '\0';
    return true;
}

// Reads the message front to back. A read past the end, or anything the caller finds
// wrong, sets `failed`, after which every read gives zero or empty and the message is lost.
struct Cursor {
    std::string_view message;
    std::size_t at = kHeader;
    bool failed = false;

    bool has(std::size_t bytes) const { return !failed && bytes <= message.size() - at; }

    std::uint32_t number(std::size_t bytes)
    {
        if (!has(bytes)) {
            failed = true;
            return 0;
        }
        at += bytes;
        return be::read(message, at - bytes, bytes);
    }

    std::string text()
    {
        const std::size_t length = number(1);
        if (!has(length)) {
            failed = true;
            return {};
        }
        at += length;
        return std::string(message.substr(at - length, length));
    }

    // A name, following compression pointers; `at` moves past the name's bytes in place.
    Name name()
    {
        Name labels;
        std::size_t wire = 1;
        std::size_t pos = at;
        int pointers = 0;
        while (!failed && pos < message.size()) {
            const std::size_t length = static_cast<unsigned char>(message[pos]);
            if (length == 0) {
                if (pointers == 0)
                    at = pos + 1;
                return labels;
            }
            if (length >= 0xC0) {
                if (pos + 1 == message.size())
                    break;
                const std::size_t to = (length & 0x3F) << 8 | static_cast<unsigned char>(message[pos + 1]);
                // Strictly backwards: neither itself nor forward, so no loop without labels in it.
                if (to < kHeader || to >= pos || ++pointers > kMaxPointers)
                    break;
                if (pointers == 1)
                    at = pos + 2;
                pos = to;
                continue;
            }
            // Also the label types 01 and 10, whose length bytes are above 63.
            wire += 1 + length;
            if (length > kMaxLabel || wire > kMaxName || length >= message.size() - pos)
                break;
            labels.emplace_back(message.substr(pos + 1, length));
            pos += 1 + length;
        }
        failed = true;
        return {};
    }
};

bool wanted(std::uint16_t type) { return type == kTypeA || type == kTypePtr || type == kTypeSrv || type == kTypeTxt; }

// One resource record; nullopt for one of no use to the search, or when `in` failed.
std::optional<Record> readRecord(Cursor& in)
{
    Record record;
    record.name = in.name();
    record.type = static_cast<std::uint16_t>(in.number(2));
    const auto recordClass = static_cast<std::uint16_t>(in.number(2) & ~kClassTopBit);
    record.ttl = in.number(4);
    const std::size_t length = in.number(2);
    if (!in.has(length)) {
        in.failed = true;
        return std::nullopt;
    }
    const std::size_t end = in.at + length;
    if (recordClass != kClassIn || !wanted(record.type)) {
        in.at = end;
        return std::nullopt;
    }
    switch (record.type) {
    case kTypeA:
        for (std::uint8_t& octet : record.address)
            octet = static_cast<std::uint8_t>(in.number(1));
        break;
    case kTypePtr:
        record.target = in.name();
        break;
    case kTypeSrv:
        in.number(4); // priority and weight rank the hosts of a service; an instrument is one host
        record.port = static_cast<std::uint16_t>(in.number(2));
        record.target = in.name();
        break;
    case kTypeTxt:
        while (!in.failed && in.at < end)
            record.texts.push_back(in.text());
        break;
    }
    in.failed = in.failed || in.at != end;
    if (in.failed)
        return std::nullopt;
    return record;
}

} // namespace

bool sameName(const Name& a, const Name& b) { return std::ranges::equal(a, b, sameLabel); }

std::string nameText(const Name& name)
{
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i > 0)
            text += '.';
        for (const char c : name[i]) {
            if (c == '.' || c == '\\')
                text += '\\';
            text += c;
        }
    }
    return text;
}

std::string query(const std::vector<Question>& questions, std::uint16_t id)
{
    if (questions.size() > 0xffff)
        return {};
    std::string message;
    be::append16(message, id);
    message.append(2, '\0'); // flags
    be::append16(message, static_cast<std::uint16_t>(questions.size()));
    message.append(6, '\0'); // no answer, authority or additional records
    for (const Question& question : questions) {
        if (!appendName(message, question.name))
            return {};
        be::append16(message, question.type);
        be::append16(message, kClassIn);
    }
    return message;
}

std::optional<Message> readMessage(std::string_view bytes)
{
    if (bytes.size() < kHeader)
        return std::nullopt;
    const auto field = [&](std::size_t index) { return be::read(bytes, 2 * index, 2); };
    const std::uint32_t flags = field(1);
    const std::uint32_t opcode = flags >> 11 & 0xF, rcode = flags & 0xF;
    if (opcode != 0 || rcode != 0)
        return std::nullopt;
    Message message;
    message.id = static_cast<std::uint16_t>(field(0));
    message.response = (flags & kResponseFlag) != 0;
    Cursor in{bytes};
    const std::uint32_t questions = field(2);
    for (std::uint32_t i = 0; i < questions && !in.failed; ++i) {
        in.name();
        in.number(4); // type and class
    }
    const std::uint32_t records = field(3) + field(4) + field(5);
    for (std::uint32_t i = 0; i < records && !in.failed; ++i)
        if (auto record = readRecord(in))
            message.records.push_back(std::move(*record));
    if (in.failed || in.at != bytes.size())
        return std::nullopt;
    return message;
}

} // namespace vorn::discovery::dns
