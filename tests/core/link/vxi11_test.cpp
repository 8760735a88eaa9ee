// The VXI-11 core channel's messages and ONC RPC's record marking, without sockets: the
// calls' bytes as the standard's RPCL lays them out, and readers that take exactly the
// results of their call and nothing else.

#include "core/link/vxi11/oncrpc.h"
#include "core/link/vxi11/vxi11.h"
#include "core/link/vxi11/xdr.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using namespace vorn::link;
using namespace vorn::link::vxi11;

std::string words(std::initializer_list<std::uint32_t> values)
{
    std::string bytes;
    for (const std::uint32_t v : values)
        xdr::putWord(bytes, v);
    return bytes;
}

TEST(Vxi11Calls, AreLaidOutAsTheRpclSays)
{
    // clientId, lockDevice false, lock_timeout, the device name padded to a whole word.
    EXPECT_EQ(vxi11::createLinkArguments(7, 10000, "inst0"), words({7, 0, 10000, 5}) + std::string("inst0\0\0\0", 8));
    // lid, io_timeout, lock_timeout, flags (END), the data padded.
    EXPECT_EQ(vxi11::deviceWriteArguments(3, 500, 600, vxi11::kFlagEnd, "*IDN?\n"),
              words({3, 500, 600, 8, 6}) + std::string("*IDN?\n\0\0", 8));
    EXPECT_EQ(vxi11::deviceWriteArguments(3, 1, 1, 0, "abcd"), words({3, 1, 1, 0, 4}) + "abcd");
    // lid, requestSize, io_timeout, lock_timeout, flags (no termination character), termChar.
    EXPECT_EQ(vxi11::deviceReadArguments(3, 1 << 20, 500, 600), words({3, 1 << 20, 500, 600, 0, 0}));
    EXPECT_EQ(vxi11::destroyLinkArguments(3), words({3}));
    EXPECT_EQ(rpc::callMessage({9, rpc::kVxi11CoreProgram, 1, vxi11::kDeviceRead}, "ARGS"),
              words({9, 0, 2, 395183, 1, 12, 0, 0, 0, 0}) + "ARGS");
}

TEST(Vxi11Results, EachReaderTakesItsShapeOnly)
{
    const auto created = vxi11::readCreateLink(words({0, 42, 1023, 65536}));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->link, 42);
    EXPECT_EQ(created->abortPort, 1023);
    EXPECT_EQ(created->maxRecvSize, 65536u);
    EXPECT_EQ(vxi11::readCreateLink(words({11, 0, 0, 0}))->error, 11);
    EXPECT_FALSE(vxi11::readCreateLink(words({0, 42, 65536, 1024}))) << "an abort port above 16 bits";
    EXPECT_FALSE(vxi11::readCreateLink(words({0, 42, 1023})));
    EXPECT_FALSE(vxi11::readCreateLink(words({0, 42, 1023, 1024, 0})));

    EXPECT_EQ(vxi11::readWrite(words({0, 17}))->size, 17u);
    EXPECT_FALSE(vxi11::readWrite(words({0})));
    EXPECT_FALSE(vxi11::readWrite(words({0, 17, 0})));

    const std::string read = words({0, vxi11::kReasonEnd, 5}) + std::string("hello\0\0\0", 8);
    const auto got = vxi11::readRead(read, 100);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, "hello");
    EXPECT_EQ(got->reason, vxi11::kReasonEnd);
    EXPECT_TRUE(vxi11::readRead(read, 5)) << "exactly as much as asked for";
    EXPECT_FALSE(vxi11::readRead(read, 4)) << "more data than asked for";
    EXPECT_FALSE(vxi11::readRead(read.substr(0, read.size() - 1), 100)) << "padding cut short";
    EXPECT_FALSE(vxi11::readRead(words({0, 4, 0xffffffff}), 1u << 20)) << "a length past the end";
    EXPECT_FALSE(vxi11::readRead(read + words({0}), 100)) << "a word left over";
    EXPECT_EQ(vxi11::readRead(words({0, 4, 0}), 100)->data, "");

    EXPECT_EQ(vxi11::readError(words({23})), 23);
    EXPECT_FALSE(vxi11::readError(""));
}

TEST(Vxi11Results, ErrorCodesBecomeReasonsInWords)
{
    EXPECT_EQ(vxi11::failureOf(0), vorn::Failure::None);
    EXPECT_EQ(vxi11::failureOf(15), vorn::Failure::NoReply);
    EXPECT_EQ(vxi11::failureOf(3), vorn::Failure::InstrumentRefused);
    EXPECT_EQ(vxi11::failureOf(11), vorn::Failure::InstrumentRefused);
    EXPECT_EQ(vxi11::errorText(3), "device not accessible (VXI-11 error 3)");
    EXPECT_EQ(vxi11::errorText(11), "device locked by another link (VXI-11 error 11)");
    EXPECT_EQ(vxi11::errorText(99), "an error the VXI-11 standard does not name (VXI-11 error 99)");
}

// A stream read piece by piece, as a socket hands it over.
struct Stream {
    std::string bytes;
    std::size_t piece = 1 << 30; // most bytes per receive
    std::size_t at = 0;
    vorn::Status operator()(std::string& into, std::size_t max)
    {
        if (at == bytes.size())
            return {vorn::Failure::PeerClosed};
        const std::size_t n = std::min({max, piece, bytes.size() - at});
        into.append(bytes, at, n);
        at += n;
        return {};
    }
};

std::string fragment(std::string_view body, bool last)
{
    return words({(last ? 0x80000000u : 0u) | static_cast<std::uint32_t>(body.size())}) + std::string(body);
}

TEST(RecordMarking, ARecordComesTogetherFromItsFragmentsHoweverTheyArrive)
{
    const std::string message = "0123456789abcdefghij";
    const struct {
        const char* what;
        std::string stream;
        std::size_t piece;
    } table[] = {
        {"one fragment", rpc::recordOf(message), 1 << 30},
        {"one fragment, a byte a receive", rpc::recordOf(message), 1},
        {"three fragments", fragment("0123", false) + fragment("456789abcdefg", false) + fragment("hij", true), 1 << 30},
        {"empty fragments between", fragment("", false) + fragment("0123456789", false) + fragment("", false)
                                        + fragment("abcdefghij", true), 3},
        {"a byte per fragment", [&] {
             std::string s;
             for (std::size_t i = 0; i < message.size(); ++i)
                 s += fragment(message.substr(i, 1), i + 1 == message.size());
             return s;
         }(), 5},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        Stream s{row.stream + "next record", row.piece};
        std::string record = "left over from before";
        ASSERT_TRUE(rpc::readRecord(record, 1024, s));
        EXPECT_EQ(record, message);
        EXPECT_EQ(s.bytes.substr(s.at), "next record") << "nothing of what follows is taken";
    }
}

TEST(RecordMarking, ARecordOverTheBoundOrCutShortFails)
{
    std::string record;
    Stream big{fragment(std::string(600, 'x'), false) + fragment(std::string(600, 'x'), true)};
    const auto over = rpc::readRecord(record, 1024, big);
    EXPECT_EQ(over.why, vorn::Failure::ProtocolError);
    EXPECT_LT(big.at, 1300u) << "the second fragment is not read once it cannot fit";
    Stream huge{words({0xffffffff})};
    EXPECT_EQ(rpc::readRecord(record, rpc::kMostRecord, huge).why, vorn::Failure::ProtocolError);
    Stream cut{fragment("0123456789", true).substr(0, 8)};
    EXPECT_EQ(rpc::readRecord(record, 1024, cut).why, vorn::Failure::PeerClosed);
    Stream unfinished{fragment("0123", false)};
    EXPECT_EQ(rpc::readRecord(record, 1024, unfinished).why, vorn::Failure::PeerClosed);
}

TEST(RpcReply, TellsResultsFromEachRefusal)
{
    const std::uint32_t xid = 77;
    const struct {
        const char* what;
        std::string message;
        rpc::Answer answer;
        std::string results;
    } table[] = {
        {"results", words({xid, 1, 0, 0, 0, 0, 5, 6}), rpc::Answer::Results, words({5, 6})},
        {"no results", words({xid, 1, 0, 0, 0, 0}), rpc::Answer::Results, ""},
        {"a verifier", words({xid, 1, 0, 1, 3}) + "abc" + '\0' + words({0, 5}), rpc::Answer::Results, words({5})},
        {"another xid", words({xid + 1, 1, 0, 0, 0, 0, 5}), rpc::Answer::NotAReply, ""},
        {"a call", words({xid, 0, 2, 395183, 1, 12, 0, 0, 0, 0}), rpc::Answer::NotAReply, ""},
        {"cut in its header", words({xid, 1, 0, 0}), rpc::Answer::NotAReply, ""},
        {"a verifier over 400 bytes", words({xid, 1, 0, 1, 404}) + std::string(404, 'v') + words({0}),
         rpc::Answer::NotAReply, ""},
        {"reply_stat 2", words({xid, 1, 2, 0, 0, 0}), rpc::Answer::NotAReply, ""},
        {"denied", words({xid, 1, 1, 0, 2, 2}), rpc::Answer::Denied, ""},
        {"PROG_UNAVAIL", words({xid, 1, 0, 0, 0, 1}), rpc::Answer::NoProgram, ""},
        {"PROG_MISMATCH", words({xid, 1, 0, 0, 0, 2, 1, 1}), rpc::Answer::NoProgram, ""},
        {"PROC_UNAVAIL", words({xid, 1, 0, 0, 0, 3}), rpc::Answer::NoProcedure, ""},
        {"GARBAGE_ARGS", words({xid, 1, 0, 0, 0, 4}), rpc::Answer::BadArguments, ""},
        {"SYSTEM_ERR", words({xid, 1, 0, 0, 0, 5}), rpc::Answer::SystemError, ""},
        {"accept_stat 9", words({xid, 1, 0, 0, 0, 9}), rpc::Answer::SystemError, ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        const rpc::Reply reply = rpc::readReply(row.message, xid);
        EXPECT_EQ(reply.answer, row.answer);
        EXPECT_EQ(reply.results, row.results);
    }
}

} // namespace
