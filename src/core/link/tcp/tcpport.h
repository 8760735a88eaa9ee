#pragma once
// The port for a TCP link to one of a fixed list of endpoints.
//
// Blocking: every call blocks its caller. open waits at most waits.connect; a read waits
// at most waits.idle for its first byte; a write at most waits.send for the peer to take
// the bytes. A wait that passes its limit counts as a failed transfer.
// Failure: a failed write or read writes its line, closes the port (draining first) and
// returns (false, 0) or (false, empty) with its reason; the endpoint list survives, so
// open can be called again. A read that finds the stream ended by the peer fails the same
// way (PeerClosed), silently.

#include "core/link/iport.h"
#include "core/link/net/socket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::link::tcp {

// The endpoints of a port, tried by position only.
using TcpEndpoints = std::vector<net::TcpEndpoint>;

namespace detail {

// One TCP endpoint; immutable.
class SocketInfo {
public:
    explicit SocketInfo(const net::TcpEndpoint& endpoint);
    const net::TcpEndpoint& endpoint() const { return endpoint_; }
    // The address in dotted decimal ("a.b.c.d"), or the host as typed.
    const std::string& ip() const { return ip_; }
    std::uint16_t port() const { return endpoint_.port; }
    // net::endpointText ("a.b.c.d:5025", "[::1]:5025")
    const std::string& devname() const { return devname_; }

private:
    net::TcpEndpoint endpoint_;
    std::string ip_;
    std::string devname_;
};

} // namespace detail

class TCPPort final : public IPort {
public:
    // Touches no network; the port starts closed.
    explicit TCPPort(const TcpEndpoints& ipPortList, net::SocketWaits waits = net::kDefaultTcpWaits);
    ~TCPPort() override;
    TCPPort(const TCPPort&) = delete;
    TCPPort& operator=(const TCPPort&) = delete;

    std::vector<std::string> connections() const override;
    bool isclosed() const override;
    // The limits every socket call of this port is given.
    const net::SocketWaits& waits() const { return waits_; }

private:
    // Replaces a connection still held (without draining it). A host is resolved now
    // (net::resolve; Unresolved when it is not found). A failed connect writes
    // "cannot open  <ip> : <port>" and leaves the port closed.
    Status _open(std::size_t idx) override;
    void _close() override;
    WriteResult _write(std::string_view data) override;
    Status _readAppend(std::string& into, std::size_t bufferSize) override;

    std::vector<detail::SocketInfo> sockets_info_;
    net::SocketWaits waits_;
    net::Socket socket_;
};

} // namespace vorn::link::tcp
