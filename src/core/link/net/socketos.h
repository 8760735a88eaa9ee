#pragma once
// What every socket of ours needs from the operating system, TCP here and the search's UDP
// alike: Windows' start-up, setting an option, the system's word for the last failure,
// and the close. Implemented per system in socket_posix.cpp and socket_win.cpp.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::link::net {

// Windows: Winsock must be started once per process before any socket call. True once it
// has been (the first call starts it); every socket of ours, and the tests', asks here.
// Elsewhere always true.
bool winsockReady();

// setsockopt on a socket handle; false when the system refuses.
bool setSocketOption(std::intptr_t handle, int level, int name, const void* value, std::size_t size);
// A boolean option turned on.
bool setSocketOn(std::intptr_t handle, int level, int name);

// The system's reason for the last socket call that failed on this thread, in words.
std::string lastSocketError();

// Closes without draining; never reports a failure.
void closeSocket(std::intptr_t handle);

} // namespace vorn::link::net
