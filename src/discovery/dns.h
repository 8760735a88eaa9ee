#pragma once
// DNS messages as multicast DNS uses them (RFC 1035, RFC 6762): the one-shot query the
// search sends, and a strict reader of the answers, keeping only the records that lead to
// an instrument (PTR, SRV, TXT, A).

#include "core/link/net/endpoint.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::discovery::dns {

// A domain name as its labels: an mDNS instance label may hold dots, spaces and UTF-8, so
// dotted text cannot carry it. No labels is the root.
using Name = std::vector<std::string>;

// Label-wise equality, ASCII letters compared without case (RFC 1035 2.3.3, RFC 6762 16).
bool sameName(const Name& a, const Name& b);
// "label.label.label" for console lines and tests, each '.' or '\' inside a label
// escaped with '\'.
std::string nameText(const Name& name);

inline constexpr std::uint16_t kTypeA = 1, kTypePtr = 12, kTypeTxt = 16, kTypeSrv = 33;

struct Question {
    Name name;
    std::uint16_t type = 0;
};

// A query message: the id, flags 0, the questions in order, each of class IN asking for a
// multicast answer (unicast-response bit clear), no records. A one-shot querier gives each
// query an id of its own: responders drop a packet that repeats the last one within a
// second (python-zeroconf does), and a legacy unicast answer echoes it. Empty when a name
// cannot be encoded (a label empty or over 63 bytes, a name over 255 bytes) or there are
// more than 65535 questions; the caller keeps the message small enough for one datagram.
std::string query(const std::vector<Question>& questions, std::uint16_t id = 0);

struct Record {
    Name name;              // owner
    std::uint16_t type = 0; // one of the four above
    std::uint32_t ttl = 0;
    Name target;                    // PTR: the instance; SRV: the host
    std::uint16_t port = 0;         // SRV
    link::net::Octets address{};          // A
    std::vector<std::string> texts; // TXT character-strings
};

struct Message {
    std::uint16_t id = 0;
    bool response = false; // QR bit
    // The answer, authority and additional sections in order, only the four types above of
    // class IN (the cache-flush bit masked off); other records are skipped once their
    // lengths are checked.
    std::vector<Record> records;
};

// The whole message, strictly, or nullopt: a header under 12 bytes; a question or record
// running past the end (also by counts that promise more than there is); a label over 63
// bytes or of type 01/10; a name over 255 bytes; a compression pointer into the header or
// not strictly before the byte it was read from, or more than a name's worth of them; rdata
// other than its type needs (A exactly 4 bytes, PTR a name and SRV 6 bytes and a name ending
// exactly at its end, TXT character-strings filling it exactly); bytes after the last record;
// an opcode or rcode other than 0 (RFC 6762 18.3, 18.11). Questions are read and dropped.
std::optional<Message> readMessage(std::string_view bytes);

} // namespace vorn::discovery::dns
