/*
 * Holds a port that refuses connections, and passes the client calls on to the sock functions.
 */
#include "support/tcp_helpers.h"

#include <stdexcept>

namespace vorn::test {

RefusingTcpPort::RefusingTcpPort()
{
    // Port 0 lets the system choose a free one, reported in port_.
    fd_ = sock::bindLoopback(0, false, port_);
    if (fd_ == sock::kNoSocket)
        throw std::runtime_error("cannot bind a loopback port");
}

RefusingTcpPort::~RefusingTcpPort() { sock::closeSocket(fd_); }

sock::Handle connectRaw(std::uint16_t port) { return sock::connectLoopback(port); }

bool waitReadable(sock::Handle fd, std::chrono::milliseconds limit) { return sock::waitReadable(fd, limit); }

} // namespace vorn::test
