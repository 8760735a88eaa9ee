/*
 * Offers a list of TCP endpoints as a port with at most one open connection. The constructor only
 * records the endpoints; open connects to one by its index in that list, and transfers then go
 * through socket_, whose validity is the sole record of being open. A failed transfer or the end
 * of the peer's stream closes the port, so the caller must open it again before going on.
 */
#include "core/port/tcpport.h"

#include "core/diag.h"

namespace vorn {

// The name is built from ip_, because the parameter ip has been moved from; ip_ must therefore be
// declared before devname_.
detail::SocketInfo::SocketInfo(std::string ip, int port)
    : ip_(std::move(ip)),
      port_(port),
      devname_(ip_ + ":" + std::to_string(port))
{
}

TCPPort::TCPPort(const TcpEndpoints& ipPortList, net::SocketWaits waits) : waits_(waits)
{
    for (const auto& [ip, port] : ipPortList)
        sockets_info_.emplace_back(ip, port);
}

TCPPort::~TCPPort() { close(); }

std::vector<std::string> TCPPort::connections() const { return devnamesOf(sockets_info_); }

Status TCPPort::open(int idx)
{
    if (idx < 0 || static_cast<std::size_t>(idx) >= sockets_info_.size())
        return {Failure::DeviceNotFound};
    const auto& info = sockets_info_[static_cast<std::size_t>(idx)];
    Failure why = Failure::None;
    socket_ = net::Socket::connect(info.ip(), info.port(), waits_, why);
    if (!socket_.valid()) {
        diag::say("cannot open ", info.ip(), ":", info.port());
        return {why};
    }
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
    // After a failed send the peer may hold part of the data, so the connection is not kept for
    // another try.
    if (!sent) {
        diag::say("you have exception in tcp sending");
        close();
    }
    return sent;
}

ReadResult TCPPort::read(std::size_t bufferSize)
{
    std::string data;
    const Status status = readAppend(data, bufferSize);
    return {status.why, std::move(data)};
}

Status TCPPort::readAppend(std::string& into, std::size_t bufferSize)
{
    if (!socket_.valid()) {
        diag::say("there is no connection");
        return {Failure::NotOpen};
    }
    // The bytes are received directly behind what into already holds, and the string is then cut
    // to what came. With 100 bytes present, a bufferSize of 4096 and 1500 received, it grows to
    // 4196 and ends at 1600. On failure it returns to its old length.
    const std::size_t before = into.size();
    into.resize(before + bufferSize);
    const auto got = socket_.receive(into.data() + before, bufferSize);
    into.resize(before + (got.ok() ? got.value : 0));
    if (!got) {
        diag::say("you have exception in tcp recving");
        close();
        return statusOf(got);
    }
    // A request for 0 bytes also yields 0, which must not pass for the end of the stream.
    if (got.value == 0 && bufferSize > 0) {
        close(); // the peer ended the stream
        return {Failure::PeerClosed};
    }
    return {};
}

bool TCPPort::isclosed() const { return !socket_.valid(); }

} // namespace vorn
