#pragma once
// Small socket helpers for tests that need to act as a bare client (POSIX and Winsock).

#include "support/sim_socket.h"

#include <chrono>
#include <cstdint>

namespace vorn::test {

// A loopback port held bound but not listening: every connection to it is refused, and
// no other socket can take it while this object lives.
class RefusingTcpPort {
public:
    RefusingTcpPort(); // throws std::runtime_error when no port can be bound
    ~RefusingTcpPort();
    RefusingTcpPort(const RefusingTcpPort&) = delete;
    RefusingTcpPort& operator=(const RefusingTcpPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    sock::Handle fd_ = sock::kNoSocket;
    std::uint16_t port_ = 0;
};
// A blocking connection to 127.0.0.1:port; -1 on failure. The caller closes it
// (sock::closeSocket; on POSIX it is a plain descriptor).
sock::Handle connectRaw(std::uint16_t port);
// True once the socket has bytes to read (or an end), within the limit.
bool waitReadable(sock::Handle fd, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace vorn::test
