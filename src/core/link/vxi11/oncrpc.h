#pragma once
// ONC RPC (RFC 5531) as the link and the search speak it: calls with no authentication,
// a strict reader of replies, record marking for RPC over TCP, and the one portmapper
// question (RFC 1833): on which TCP port the VXI-11 core channel listens.

#include "core/link/resource.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::link::vxi11::rpc {

using link::kPortmapperPort;
inline constexpr std::uint32_t kVxi11CoreProgram = 395183, kVxi11CoreVersion = 1;

struct Call {
    std::uint32_t xid;
    std::uint32_t program;
    std::uint32_t version;
    std::uint32_t procedure;
};

// The call message: its header with credential and verifier AUTH_NONE, then the arguments,
// already in XDR.
std::string callMessage(const Call& call, std::string_view arguments);

// How a peer answered a call.
enum class Answer {
    Results,      // accepted and run: the results follow
    NotAReply,    // another xid, a call, or bytes that are no reply message
    Denied,       // MSG_DENIED: a version or authentication the peer does not take
    NoProgram,    // PROG_UNAVAIL or PROG_MISMATCH
    NoProcedure,  // PROC_UNAVAIL
    BadArguments, // GARBAGE_ARGS
    SystemError,  // SYSTEM_ERR, or an accept_stat RFC 5531 does not have
};

struct Reply {
    Answer answer = Answer::NotAReply;
    std::string_view results; // a view into the message; empty unless Results
};

// The reply to the call with this xid. Strict: the verifier's body is at most 400 bytes
// and present with its padding (not read), and anything short of a whole reply is
// NotAReply. Whether the results have the right shape is the caller's to check.
Reply readReply(std::string_view message, std::uint32_t xid);

// What the reply says in words, for a failure's detail.
std::string answerText(Answer answer);

// Record marking (RFC 5531, section 11): a record as one last fragment.
std::string recordOf(std::string_view message);

// The largest record a reader takes: a device_read reply of a whole read request and its
// headers, far more than any other reply needs.
inline constexpr std::size_t kMostRecord = (1u << 20) + 1024;

// Reads one record of at most `most` bytes into `into` (replacing what it held), fragment
// by fragment. receive(into, max) appends at most max bytes to into, at least one, or
// fails (as IPort::readAppend). Fails with the receive's reason, or ProtocolError (detail
// says why) for a record over `most`; the stream is then lost and must be closed.
template <typename Receive>
Status readRecord(std::string& into, std::size_t most, Receive&& receive)
{
    into.clear();
    for (bool last = false; !last;) {
        const std::size_t header = into.size();
        while (into.size() < header + 4)
            if (const Status got = receive(into, header + 4 - into.size()); !got)
                return got;
        std::uint32_t mark = 0;
        for (std::size_t i = 0; i < 4; ++i)
            mark = mark << 8 | static_cast<unsigned char>(into[header + i]);
        into.resize(header);
        last = (mark & 0x80000000u) != 0;
        const std::size_t length = mark & 0x7fffffffu;
        if (length > most - header)
            return {Failure::ProtocolError, {}, "a reply of over " + std::to_string(most) + " bytes"};
        while (into.size() < header + length)
            if (const Status got = receive(into, header + length - into.size()); !got)
                return got;
    }
    return {};
}

// A portmapper (program 100000, version 2) GETPORT call for the VXI-11 core program
// (395183, version 1) over TCP.
std::string getPortCall(std::uint32_t xid);

// The port an accepted, successful reply to getPortCall(xid) gives, 0 when the program is
// not registered. nullopt for anything else: no such reply, a denied or unsuccessful one,
// bytes missing or left over after the result, a port above 65535.
std::optional<std::uint16_t> readGetPortResult(std::string_view message, std::uint32_t xid);

// readGetPortResult of a datagram, with port 0 (not registered) as nullopt too.
std::optional<std::uint16_t> readGetPortReply(std::string_view datagram, std::uint32_t xid);

} // namespace vorn::link::vxi11::rpc
