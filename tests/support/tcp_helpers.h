#pragma once
// Small POSIX socket helpers for tests that need to act as a bare client.

#include <chrono>
#include <cstdint>

namespace vorn::test {

// A loopback port on which nothing listens (bound once and released).
int unusedTcpPort();
// A blocking connection to 127.0.0.1:port; -1 on failure. The caller closes it.
int connectRaw(std::uint16_t port);
// True once the socket has bytes to read (or an end), within the limit.
bool waitReadable(int fd, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace vorn::test
