// DNS messages of the mDNS search: the one-shot query's bytes and the strict reader.

#include "core/bigendian.h"
#include "discovery/answers.h"
#include "discovery/dns.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vorn::discovery::dns;

std::string u16(std::uint16_t v)
{
    std::string bytes;
    vorn::be::append16(bytes, v);
    return bytes;
}

std::string u32(std::uint32_t v)
{
    std::string bytes;
    vorn::be::append32(bytes, v);
    return bytes;
}

constexpr std::uint16_t kResponse = 0x8400; // QR and AA, as mDNS answers
constexpr std::uint16_t kIn = 1, kInFlush = 0x8001;

std::string header(std::uint16_t flags, std::uint16_t questions, std::uint16_t answers, std::uint16_t authority = 0,
                   std::uint16_t additional = 0)
{
    return u16(0) + u16(flags) + u16(questions) + u16(answers) + u16(authority) + u16(additional);
}

// Labels as they go on the wire, ended by the root unless a pointer follows.
std::string labels(std::initializer_list<std::string_view> parts, bool root = true)
{
    std::string bytes;
    for (const std::string_view part : parts)
        bytes += static_cast<char>(part.size()) + std::string(part);
    return root ? bytes + '\0' : bytes;
}

std::string pointer(std::size_t to) { return u16(static_cast<std::uint16_t>(0xC000 | to)); }

std::string record(const std::string& owner, std::uint16_t type, std::uint16_t recordClass, const std::string& rdata,
                   std::uint32_t ttl = 120)
{
    return owner + u16(type) + u16(recordClass) + u32(ttl) + u16(static_cast<std::uint16_t>(rdata.size())) + rdata;
}

// One A record for "host.local": the smallest good message the malformed cases start from.
const std::string kHostA = labels({"host", "local"});
const std::string kGoodA = header(kResponse, 0, 1) + record(kHostA, kTypeA, kIn, "\xc0\xa8\x01\x32");

TEST(DnsQuery, OnePtrQuestionIsTheseBytes)
{
    const std::string expected("\0\0\0\0\0\x01\0\0\0\0\0\0"
                               "\x07_vxi-11\x04_tcp\x05local\0"
                               "\0\x0c\0\x01",
                               36);
    EXPECT_EQ(query({{{"_vxi-11", "_tcp", "local"}, kTypePtr}}), expected);
    // Two searches within a second must not send the same bytes: responders drop a repeat.
    EXPECT_EQ(query({{{"_vxi-11", "_tcp", "local"}, kTypePtr}}, 0xbeef), "\xbe\xef" + expected.substr(2));
}

TEST(DnsQuery, QuestionsKeepTheirOrderAndReadBack)
{
    const std::string bytes = query({{{"_vxi-11", "_tcp", "local"}, kTypePtr}, {{"_lxi", "_tcp", "local"}, kTypePtr}});
    EXPECT_EQ(bytes.substr(4, 2), u16(2));
    EXPECT_EQ(bytes.substr(12), labels({"_vxi-11", "_tcp", "local"}) + u16(kTypePtr) + u16(kIn)
                                    + labels({"_lxi", "_tcp", "local"}) + u16(kTypePtr) + u16(kIn));
    const auto message = readMessage(bytes);
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->response);
    EXPECT_TRUE(message->records.empty());
}

// The search's browse: one PTR question per service type, _hislip._tcp among them, in one
// query that reads back.
TEST(DnsQuery, TheSearchsBrowseAsksForHislipToo)
{
    std::vector<Question> browse;
    for (const Name& type : vorn::discovery::serviceTypes())
        browse.push_back({type, kTypePtr});
    const std::string bytes = query(browse);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(4, 2), u16(static_cast<std::uint16_t>(browse.size())));
    EXPECT_NE(bytes.find(labels({"_hislip", "_tcp", "local"}) + u16(kTypePtr) + u16(kIn)), std::string::npos);
    EXPECT_TRUE(readMessage(bytes));
}

TEST(DnsQuery, WhatCannotBeEncodedGivesNoMessage)
{
    const std::string l63(63, 'x'), l61(61, 'x');
    const struct {
        const char* what;
        Name name;
        bool encodes;
    } table[] = {
        {"the root", {}, true},
        {"63-byte label", {l63, "local"}, true},
        {"255 bytes", {l63, l63, l63, l61}, true},
        {"empty label", {"a", "", "local"}, false},
        {"64-byte label", {l63 + "x", "local"}, false},
        {"256 bytes", {l63, l63, l63, l61 + "x"}, false},
    };
    for (const auto& row : table) {
        const std::string bytes = query({{{"_vxi-11", "_tcp", "local"}, kTypePtr}, {row.name, kTypeA}});
        EXPECT_EQ(!bytes.empty(), row.encodes) << row.what;
        if (row.encodes) {
            EXPECT_TRUE(readMessage(bytes)) << row.what;
        }
    }
    EXPECT_FALSE(query(std::vector<Question>(65535, {{"a"}, kTypeA})).empty());
    EXPECT_TRUE(query(std::vector<Question>(65536, {{"a"}, kTypeA})).empty()); // the count would wrap
}

TEST(DnsNames, EqualityIgnoresAsciiCaseOnlyAndTextEscapesDots)
{
    EXPECT_TRUE(sameName({"RIGOL DS1104Z", "_VXI-11", "Local"}, {"rigol ds1104z", "_vxi-11", "local"}));
    EXPECT_TRUE(sameName({}, {}));
    EXPECT_FALSE(sameName({"\xc3\x89tude"}, {"\xc3\xa9tude"})); // É and é: not ASCII
    EXPECT_FALSE(sameName({"a.b", "local"}, {"a", "b", "local"}));
    EXPECT_FALSE(sameName({"host", "local"}, {"host"}));
    EXPECT_FALSE(sameName({"host1"}, {"host2"}));
    EXPECT_EQ(nameText({"RIGOL DS1104Z.Plus", "a\\b", "local"}), "RIGOL DS1104Z\\.Plus.a\\\\b.local");
    EXPECT_EQ(nameText({}), "");
}

// An instrument's answer to the one-shot PTR query, as mDNS responders compress it: the
// answer, then SRV, TXT and A in the additional section, with an AAAA the search skips.
TEST(DnsMessage, AnMdnsResponseGivesItsRecords)
{
    const std::string service = labels({"_vxi-11", "_tcp", "local"});   // at 12
    const std::size_t kService = 12, kLocal = kService + 1 + 7 + 1 + 4; // "local" within it
    std::string bytes = header(kResponse, 0, 1, 0, 4);
    bytes += record(service, kTypePtr, kIn, labels({"RIGOL DS1104Z.Plus"}, false) + pointer(kService), 4500);
    const std::size_t kInstance = bytes.size() - 2 - 1 - 18;
    std::string srv = u16(0) + u16(0) + u16(111);
    const std::size_t kHost = bytes.size() + 2 + 10 + srv.size();
    srv += labels({"rigol-ds1104z"}, false) + pointer(kLocal);
    bytes += record(pointer(kInstance), kTypeSrv, kInFlush, srv);
    bytes += record(pointer(kInstance), kTypeTxt, kInFlush, std::string("\x09txtvers=1\x12Manufacturer=RIGOL\0", 30));
    bytes += record(pointer(kHost), kTypeA, kInFlush, "\xc0\xa8\x01\x32");
    bytes += record(pointer(kHost), 28, kInFlush, std::string(16, '\x01'));

    const auto message = readMessage(bytes);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->response);
    ASSERT_EQ(message->records.size(), 4u);
    const Record& ptr = message->records[0];
    EXPECT_EQ(ptr.type, kTypePtr);
    EXPECT_EQ(nameText(ptr.name), "_vxi-11._tcp.local");
    EXPECT_EQ(ptr.ttl, 4500u);
    EXPECT_EQ(ptr.target, (Name{"RIGOL DS1104Z.Plus", "_vxi-11", "_tcp", "local"}));
    const Record& srvRecord = message->records[1];
    EXPECT_EQ(srvRecord.type, kTypeSrv);
    EXPECT_EQ(srvRecord.name, ptr.target);
    EXPECT_EQ(srvRecord.port, 111);
    EXPECT_EQ(srvRecord.target, (Name{"rigol-ds1104z", "local"}));
    const Record& txt = message->records[2];
    EXPECT_EQ(txt.type, kTypeTxt);
    EXPECT_EQ(txt.name, ptr.target);
    EXPECT_EQ(txt.texts, (std::vector<std::string>{"txtvers=1", "Manufacturer=RIGOL", ""}));
    const Record& a = message->records[3];
    EXPECT_EQ(a.type, kTypeA);
    EXPECT_EQ(a.name, srvRecord.target);
    EXPECT_EQ(a.address, (vorn::link::net::Octets{192, 168, 1, 50}));
    EXPECT_EQ(a.ttl, 120u);
}

// A legacy unicast answer repeats the question (whose name later records point into);
// records of other classes are skipped like unknown types.
TEST(DnsMessage, QuestionsAndOtherClassesAreReadAndDropped)
{
    std::string bytes = header(0x8000, 1, 2, 1, 0);
    bytes += labels({"host", "local"}) + u16(kTypeA) + u16(0x8001);
    bytes += record(pointer(12), kTypeA, 3, std::string("\x0a\0\0\x01", 4)); // class CH
    bytes += record(pointer(12), kTypeTxt, kIn, "");
    bytes += record(pointer(12), kTypeA, kIn, std::string("\x0a\0\0\x02", 4), 0);
    bytes.replace(0, 2, u16(0x1234));
    const auto message = readMessage(bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 0x1234);
    ASSERT_EQ(message->records.size(), 2u);
    EXPECT_TRUE(message->records[0].texts.empty());
    EXPECT_EQ(message->records[1].name, (Name{"host", "local"}));
    EXPECT_EQ(message->records[1].address, (vorn::link::net::Octets{10, 0, 0, 2}));
    EXPECT_EQ(message->records[1].ttl, 0u);
}

// Compressed names: one reached through 128 pointers in a row is read, through 129 (more than
// a name has labels) it is not; 255 bytes assembled through a pointer are a name, 256 are not.
TEST(DnsMessage, CompressionLimitsHoldAtTheirEdges)
{
    const auto chain = [](std::size_t pointers) {
        std::string bytes = header(kResponse, 0, 2) + labels({"a"});
        std::string links;
        for (std::size_t i = 0; i < pointers; ++i)
            links += pointer(i == 0 ? 12 : 12 + 3 + 10 + 2 * (i - 1));
        bytes += u16(10) + u16(kIn) + u32(0) + u16(static_cast<std::uint16_t>(links.size())) + links; // NULL rdata
        return bytes + record(pointer(bytes.size() - 2), kTypeA, kIn, "\x01\x02\x03\x04");
    };
    EXPECT_TRUE(readMessage(chain(127)));
    EXPECT_FALSE(readMessage(chain(128)));

    const auto longName = [](std::size_t lastLabel) {
        const std::string l63(63, 'x');
        return header(kResponse, 1, 1) + labels({l63, l63, l63}) + u16(kTypeA) + u16(kIn)
               + record(labels({std::string(lastLabel, 'y')}, false) + pointer(12), kTypeA, kIn, "\x01\x02\x03\x04");
    };
    const auto message = readMessage(longName(61));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->records.at(0).name.size(), 4u);
    EXPECT_FALSE(readMessage(longName(62)));
}

TEST(DnsMessage, MalformedMessagesAreRefused)
{
    ASSERT_TRUE(readMessage(kGoodA));
    const std::string a = "\xc0\xa8\x01\x32";
    const std::string l63(63, 'x');
    const struct {
        const char* what;
        std::string bytes;
    } table[] = {
        {"empty", ""},
        {"header of 11 bytes", kGoodA.substr(0, 11)},
        {"record cut short", kGoodA.substr(0, kGoodA.size() - 1)},
        {"answer count lies", header(kResponse, 0, 2) + record(kHostA, kTypeA, kIn, a)},
        {"additional count lies", header(kResponse, 0, 1, 0, 1) + record(kHostA, kTypeA, kIn, a)},
        {"question count lies", header(kResponse, 1, 1) + record(kHostA, kTypeA, kIn, a)},
        {"question cut short", header(0, 1, 0) + kHostA + u16(kTypeA) + '\0'},
        {"trailing byte", kGoodA + '\0'},
        {"opcode 1", header(0x8c00, 0, 1) + record(kHostA, kTypeA, kIn, a)},
        {"rcode 3", header(0x8403, 0, 1) + record(kHostA, kTypeA, kIn, a)},
        {"query with opcode 2", header(0x1000, 0, 0)},
        {"A of 3 bytes", header(kResponse, 0, 1) + record(kHostA, kTypeA, kIn, "\x01\x02\x03") + "\x04"},
        {"A of 5 bytes", header(kResponse, 0, 1) + record(kHostA, kTypeA, kIn, a + "\x05")},
        {"rdata length past the end", kGoodA.substr(0, kGoodA.size() - 6) + u16(5) + a},
        {"skipped type's rdata past the end", header(kResponse, 0, 1) + kHostA + u16(28) + u16(kIn) + u32(0) + u16(16)},
        {"PTR name shorter than rdata", header(kResponse, 0, 1) + record(kHostA, kTypePtr, kIn, labels({"x"}) + '\0')},
        {"PTR name past rdata",
         header(kResponse, 0, 1) + record(kHostA, kTypePtr, kIn, "\x03xy") + std::string("z\0", 2)},
        {"PTR of nothing", header(kResponse, 0, 1) + record(kHostA, kTypePtr, kIn, "")},
        {"SRV of 5 bytes", header(kResponse, 0, 1) + record(kHostA, kTypeSrv, kIn, std::string("\0\0\0\0\x04", 5))},
        {"SRV without a name", header(kResponse, 0, 1) + record(kHostA, kTypeSrv, kIn, u16(0) + u16(0) + u16(111))},
        {"SRV with a byte after its name",
         header(kResponse, 0, 1) + record(kHostA, kTypeSrv, kIn, u16(0) + u16(0) + u16(111) + pointer(12) + '\0')},
        {"TXT string past rdata", header(kResponse, 0, 1) + record(kHostA, kTypeTxt, kIn, "\003ab") + "c"},
        {"TXT string past the end", header(kResponse, 0, 1) + record(kHostA, kTypeTxt, kIn, "\005ab")},
        {"64-byte label", header(kResponse, 0, 1) + record(labels({l63 + "x"}), kTypeA, kIn, a)},
        {"label type 10", header(kResponse, 0, 1) + record(std::string("\x80\x01x\0", 4), kTypeA, kIn, a)},
        {"name past the end", header(kResponse, 0, 1) + "\x04host\x05loc"},
        {"256-byte name",
         header(kResponse, 0, 1) + record(labels({l63, l63, l63, std::string(62, 'y')}), kTypeA, kIn, a)},
        {"self-pointer", header(kResponse, 0, 1) + record(pointer(12), kTypeA, kIn, a)},
        {"two-pointer loop", header(kResponse, 1, 0) + pointer(14) + pointer(12) + u16(kTypeA) + u16(kIn)},
        {"backward loop through a label",
         header(kResponse, 0, 1) + record(labels({"a"}, false) + pointer(12), kTypeA, kIn, a)},
        {"forward pointer",
         header(kResponse, 0, 2) + record(pointer(12 + 2 + 10 + 4), kTypeA, kIn, a) + record(kHostA, kTypeA, kIn, a)},
        {"pointer into the header", header(kResponse, 0, 1) + record(pointer(4), kTypeA, kIn, a)},
        {"pointer cut at the end", header(kResponse, 0, 1) + "\xc0"},
        {"pointer into its own low byte", header(kResponse, 1, 0) + "\001a" + pointer(15)},
    };
    for (const auto& row : table)
        EXPECT_EQ(readMessage(row.bytes), std::nullopt) << row.what;
}

} // namespace
