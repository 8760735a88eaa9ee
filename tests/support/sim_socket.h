#pragma once
// The operating system's sockets as the simulated oscilloscope and the test helpers use
// them, one implementation file per platform (sim_socket_posix.cpp, sim_socket_win.cpp).
// Loopback (127.0.0.1, and ::1 for listening), or one IPv4 address for a simulator that
// stands in for an instrument on a network.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorn::test::sock {

// A descriptor on POSIX, so that tests may use it with the system's calls as before; a
// SOCKET on Windows, held signed so that INVALID_SOCKET is -1 there too.
#ifdef _WIN32
using Handle = std::intptr_t;
#else
using Handle = int;
#endif
inline constexpr Handle kNoSocket = -1;

// The longest a send on an accepted socket stays blocked, so that a server's loop sees a
// stop in time even when its client never reads.
inline constexpr std::chrono::milliseconds kSendWait{50};

enum class Loopback { V4, V6 }; // 127.0.0.1, ::1

// A socket bound to 127.0.0.1:port or [::1]:port (0: a free port), listening when asked;
// the port really bound goes into bound. kNoSocket on failure (also where the system has
// no ::1). Not inherited by child processes.
Handle bindLoopback(std::uint16_t port, bool listening, std::uint16_t& bound, Loopback at = Loopback::V4);
// A listening socket bound to the IPv4 address in dotted form ("0.0.0.0": every address)
// at port (0: a free port), as bindLoopback; kNoSocket also when the text is no address.
Handle listenIpv4(const std::string& address, std::uint16_t port, std::uint16_t& bound);
// The next pending connection; kNoSocket on failure. Not inherited by child processes.
Handle acceptClient(Handle listener);
// A blocking connection to 127.0.0.1:port; kNoSocket on failure.
Handle connectLoopback(std::uint16_t port);
void closeSocket(Handle s);
// Makes the close send a reset (RST) instead of an orderly end (FIN).
void abortOnClose(Handle s);

// True once the socket has bytes to read, an end, or a pending connection, within the limit.
bool waitReadable(Handle s, std::chrono::milliseconds limit);
// The first of the sockets that is readable as above within the limit; kNoSocket when none.
Handle firstReadable(std::span<const Handle> sockets, std::chrono::milliseconds limit);

inline constexpr std::ptrdiff_t kNothingYet = -2;
// One receive: the bytes received (> 0), 0 for the peer's end, kNothingYet when nothing
// is there after all, or -1 for a reset or another failure. Under Wine a reset may also
// give 0: endedInOrder tells.
std::ptrdiff_t receive(Handle s, char* buf, std::size_t max);
// On an accepted socket: sends from the pieces, in order, in one call that waits at most
// kSendWait; the bytes taken, 0 when none could be within that wait, or -1 when the
// connection failed.
std::ptrdiff_t sendSome(Handle s, std::span<const std::string_view> pieces);

// For a socket whose peer has ended the stream (receive gave 0): true unless the
// connection was reset, before or after the peer's FIN. On Linux the connection's state
// says so (CLOSE_WAIT, not CLOSE). Windows offers no such state under Wine, so there it
// rests on what Winsock reports: a poll's POLLERR (Wine, whose receive ends a reset
// stream like an orderly one) or a peeking receive that fails (Windows). Either stays
// once it has come; the caller keeps a false verdict all the same.
bool endedInOrder(Handle s);

} // namespace vorn::test::sock
