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
    : sockets_info_(ipPortList.begin(), ipPortList.end()),
      waits_(waits)
{
}

TCPPort::~TCPPort() { close(); }

std::vector<std::string> TCPPort::connections() const { return devnamesOf(sockets_info_); }

Status TCPPort::open(int idx)
{
    if (idx < 0 || static_cast<std::size_t>(idx) >= sockets_info_.size())
        return {Failure::DeviceNotFound};
    const auto& info = sockets_info_[static_cast<std::size_t>(idx)];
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

void TCPPort::close()
{
    if (!socket_.valid())
        return;
    // Unread bytes at close would make the kernel reset the connection instead of
    // ending it in order; the instrument also expects its reply to be taken.
    socket_.drain();
    socket_.shutdownAndClose();
}

WriteResult TCPPort::write(std::string_view data)
{
    if (!socket_.valid()) {
        diag::say("there is no connection");
        return failed<std::size_t>(Failure::NotOpen);
    }
    auto sent = socket_.sendAll(data);
    if (!sent) {
        diag::say("you have exception in tcp sending");
        close();
    }
    return sent;
}

Status TCPPort::readAppend(std::string& into, std::size_t bufferSize)
{
    if (!socket_.valid()) {
        diag::say("there is no connection");
        return {Failure::NotOpen};
    }
    socket_.setIdle(replyWait(waits_.idle));
    const auto got = receiveAppend(into, bufferSize,
                                        [this](char* room, std::size_t max) { return socket_.receive(room, max); });
    if (!got.ok()) {
        diag::say("you have exception in tcp recving");
        close();
        return statusOf(got);
    }
    if (got.value == 0 && bufferSize > 0) {
        close(); // the peer ended the stream
        return {Failure::PeerClosed};
    }
    return {};
}

bool TCPPort::isclosed() const { return !socket_.valid(); }

} // namespace vorn::link::tcp
