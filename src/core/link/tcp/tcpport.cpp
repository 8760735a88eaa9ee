#include "core/link/tcp/tcpport.h"

#include "core/diag.h"
#include "core/link/receiveappend.h"

namespace vorn::link::tcp {

detail::SocketInfo::SocketInfo(const net::TcpEndpoint& endpoint)
    : endpoint_(endpoint),
      ip_(endpoint.host.empty() ? net::dottedDecimal(endpoint.address) : endpoint.host),
      devname_(net::endpointText(endpoint))
{
}

TCPPort::TCPPort(const TcpEndpoints& ipPortList, net::SocketWaits waits)
    : IPort({"there is no connection", "you have exception in tcp sending", "you have exception in tcp recving"}),
      sockets_info_(ipPortList.begin(), ipPortList.end()),
      waits_(waits)
{
}

TCPPort::~TCPPort() { close(); }

std::vector<std::string> TCPPort::connections() const { return devnamesOf(sockets_info_); }

Status TCPPort::_open(std::size_t idx)
{
    const auto& info = sockets_info_[idx];
    socket_ = net::Socket(); // a socket still held is released without draining
    // A host is resolved here, so that a name follows its address when that changes.
    const auto addresses = net::resolve(info.endpoint());
    auto connected = addresses ? net::Socket::connect(addresses.value, waits_, cancel_)
                               : failed<net::Socket>(addresses.why, {}, addresses.detail);
    if (!connected.ok()) {
        diag::say("cannot open ", info.ip(), ":", info.port());
        return statusOf(connected);
    }
    socket_ = std::move(connected.value);
    return {};
}

void TCPPort::_close()
{
    // Unread bytes at close would make the kernel reset the connection instead of
    // ending it in order; the instrument also expects its reply to be taken.
    socket_.drain();
    socket_.shutdownAndClose();
}

WriteResult TCPPort::_write(std::string_view data) { return socket_.sendAll(data); }

Status TCPPort::_readAppend(std::string& into, std::size_t bufferSize)
{
    socket_.setIdle(replyWait(waits_.idle));
    const auto got =
        receiveAppend(into, bufferSize, [this](char* room, std::size_t max) { return socket_.receive(room, max); });
    if (!got.ok())
        return statusOf(got);
    if (got.value == 0 && bufferSize > 0) {
        _close(); // the peer ended the stream, which is no failure of ours to tell
        return {Failure::PeerClosed};
    }
    return {};
}

bool TCPPort::isclosed() const { return !socket_.valid(); }

} // namespace vorn::link::tcp
