#pragma once
// The one ONC RPC exchange the search needs (RFC 5531, RFC 1833): asking an instrument's
// portmapper on which TCP port its VXI-11 core channel listens, sent as a UDP broadcast.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::discovery::rpc {

inline constexpr std::uint16_t kPortmapperPort = 111;

// A portmapper (program 100000, version 2) GETPORT call for the VXI-11 core program
// (395183, version 1) over TCP, credential and verifier AUTH_NONE.
std::string getPortCall(std::uint32_t xid);

// The port an accepted, successful reply to getPortCall(xid) gives. nullopt for anything
// else: another xid, a call, a denied or unsuccessful reply, a verifier body over 400 bytes
// or past the end, bytes missing or left over after the result, port 0 (the program is not
// registered) or one above 65535. The verifier's XDR padding is skipped unread.
std::optional<std::uint16_t> readGetPortReply(std::string_view datagram, std::uint32_t xid);

} // namespace vorn::discovery::rpc
