#pragma once
// The few calls on a stream socket that differ per system, under the loops of socket.cpp
// (the waits in slices, the limits, the cancel), which exist once. Every call here
// returns at once except waitReady, which waits at most its slice. Implemented in
// socket_posix.cpp and socket_win.cpp; only the socket's own files use it.

#include "core/link/net/socket.h"
#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vorn::link::net::io {

// One try of a transfer on the non-blocking socket: the bytes it moved (a receive of 0:
// the peer ended the stream), or that it would have had to wait (no bytes there, no room
// to send), or why it failed, in the link's reasons.
struct Transfer {
    std::size_t bytes = 0;
    bool wouldBlock = false;
    Failure why = Failure::None;
};

// A receive of at most max bytes.
Transfer receiveNow(std::intptr_t handle, char* buf, std::size_t max);
// A send of as much of the data as there is room for; a reset peer fails it, never a signal.
Transfer sendNow(std::intptr_t handle, const char* data, std::size_t size);

enum class Direction { Read, Write };
// Waits at most `slice` for the socket to become readable or writable: None when it is,
// or when it has failed (the next call says how); nullopt when the slice passed first;
// Failed when the wait itself fails.
std::optional<Failure> waitReady(std::intptr_t handle, Direction direction, std::chrono::milliseconds slice);

// A non-blocking stream socket for the address's family, not inherited by child
// processes; -1 (which a Socket holds as not valid) when the system refuses one.
std::intptr_t openStream(const SocketAddress& to);
// Starts connecting to the address: None when connected at once, nullopt while the
// system goes on trying (the socket turns writable once it is done), else why it failed.
std::optional<Failure> startConnect(std::intptr_t handle, const SocketAddress& to);
// Once a started connect has made the socket writable: None when connected, else why not.
Failure connectOutcome(std::intptr_t handle);

// Shuts both directions down; never reports a failure.
void shutdownBoth(std::intptr_t handle);

} // namespace vorn::link::net::io
