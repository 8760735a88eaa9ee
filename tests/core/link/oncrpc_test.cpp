// The portmapper exchange of the search: the GETPORT call's bytes and the reply reader.

#include "core/bigendian.h"
#include "core/link/vxi11/oncrpc.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace {

using vorn::link::vxi11::rpc::getPortCall;
using vorn::link::vxi11::rpc::readGetPortReply;

constexpr std::uint32_t kXid = 0x5a17c0de;

std::string words(std::initializer_list<std::uint32_t> values)
{
    std::string bytes;
    for (const std::uint32_t v : values)
        vorn::be::append32(bytes, v);
    return bytes;
}

// xid, REPLY, MSG_ACCEPTED, the verifier (flavour, length, body), SUCCESS, the port.
std::string acceptedReply(std::uint32_t port, std::uint32_t flavour = 0, const std::string& body = {})
{
    std::string padded = body;
    padded.resize((body.size() + 3) / 4 * 4, '\0');
    return words({kXid, 1, 0, flavour, static_cast<std::uint32_t>(body.size())}) + padded + words({0, port});
}

TEST(PortmapperCall, IsGetPortForTheVxi11CoreOverTcp)
{
    const std::string expected("\x5a\x17\xc0\xde" // xid
                               "\0\0\0\0"         // CALL
                               "\0\0\0\x02"       // RPC version 2
                               "\0\x01\x86\xa0"   // portmapper, 100000
                               "\0\0\0\x02"       // version 2
                               "\0\0\0\x03"       // GETPORT
                               "\0\0\0\0\0\0\0\0" // credential AUTH_NONE, empty
                               "\0\0\0\0\0\0\0\0" // verifier AUTH_NONE, empty
                               "\0\x06\x07\xaf"   // VXI-11 core, 395183
                               "\0\0\0\x01"       // version 1
                               "\0\0\0\x06"       // TCP
                               "\0\0\0\0",        // port, unused in a call
                               56);
    EXPECT_EQ(getPortCall(kXid), expected);
    EXPECT_EQ(getPortCall(1).substr(0, 4), std::string("\0\0\0\x01", 4));
}

TEST(PortmapperReply, AnAcceptedSuccessGivesItsPort)
{
    const struct {
        const char* what;
        std::string reply;
        std::uint16_t port;
    } table[] = {
        {"AUTH_NONE verifier", acceptedReply(1024), 1024},
        {"lowest port", acceptedReply(1), 1},
        {"highest port", acceptedReply(65535), 65535},
        {"AUTH_SYS verifier with padding", acceptedReply(1024, 1, "abcde"), 1024},
        {"400-byte verifier", acceptedReply(4880, 6, std::string(400, 'v')), 4880},
    };
    for (const auto& row : table)
        EXPECT_EQ(readGetPortReply(row.reply, kXid), row.port) << row.what;
}

TEST(PortmapperReply, AnythingElseGivesNoPort)
{
    const std::string good = acceptedReply(1024);
    const struct {
        const char* what;
        std::string reply;
    } table[] = {
        {"empty", ""},
        {"another xid", words({kXid + 1, 1, 0, 0, 0, 0, 1024})},
        {"the call itself", getPortCall(kXid)},
        {"msg_type CALL otherwise a reply", words({kXid, 0, 0, 0, 0, 0, 1024})},
        {"msg_type 2", words({kXid, 2, 0, 0, 0, 0, 1024})},
        {"MSG_DENIED, RPC_MISMATCH", words({kXid, 1, 1, 0, 2, 2})},
        {"MSG_DENIED, AUTH_ERROR", words({kXid, 1, 1, 1, 1})},
        {"MSG_DENIED shaped like a success", words({kXid, 1, 1, 0, 0, 0, 1024})},
        {"PROG_UNAVAIL", words({kXid, 1, 0, 0, 0, 1, 1024})},
        {"PROG_MISMATCH", words({kXid, 1, 0, 0, 0, 2, 1024})},
        {"PROC_UNAVAIL", words({kXid, 1, 0, 0, 0, 3, 1024})},
        {"GARBAGE_ARGS", words({kXid, 1, 0, 0, 0, 4, 1024})},
        {"SYSTEM_ERR", words({kXid, 1, 0, 0, 0, 5, 1024})},
        {"port 0: not registered", acceptedReply(0)},
        {"port 65536", acceptedReply(65536)},
        {"port 2^32-1", acceptedReply(0xffffffff)},
        {"result cut short", good.substr(0, good.size() - 1)},
        {"no result", good.substr(0, good.size() - 4)},
        {"a byte after the result", good + '\0'},
        {"a word after the result", good + words({0})},
        {"verifier over 400 bytes", acceptedReply(1024, 6, std::string(401, 'v'))},
        {"verifier length 2^32-1", words({kXid, 1, 0, 0, 0xffffffff, 0, 1024})},
        {"verifier body past the end", words({kXid, 1, 0, 1, 8, 0, 1024})},
        {"verifier body without its padding", words({kXid, 1, 0, 1, 5}) + "abcde" + words({0, 1024})},
        {"header only", words({kXid, 1, 0, 0, 0})},
    };
    for (const auto& row : table)
        EXPECT_EQ(readGetPortReply(row.reply, kXid), std::nullopt) << row.what;
}

} // namespace
