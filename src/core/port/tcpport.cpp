#include "core/port/tcpport.h"

#include "core/diag.h"

namespace vorn {

detail::SocketInfo::SocketInfo(std::string ip, int port)
    : ip_(std::move(ip)), port_(port), devname_(ip_ + ":" + std::to_string(port))
{
}

TCPPort::TCPPort(const TcpEndpoints& ipPortList, net::SocketWaits waits) : waits_(waits)
{
    for (const auto& [ip, port] : ipPortList)
        sockets_info_.emplace_back(ip, port);
}

TCPPort::~TCPPort() { close(); }

std::vector<std::string> TCPPort::connections() const { return devnamesOf(sockets_info_); }

bool TCPPort::open(int idx)
{
    if (idx < 0 || static_cast<std::size_t>(idx) >= sockets_info_.size())
        return false;
    const auto& info = sockets_info_[static_cast<std::size_t>(idx)];
    socket_ = net::Socket::connect(info.ip(), info.port(), waits_);
    if (!socket_.valid()) {
        diag::say("cannot open ", info.ip(), ":", info.port());
        return false;
    }
    return true;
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
        return {false, 0};
    }
    const auto sent = socket_.sendAll(data);
    if (!sent) {
        diag::say("you have exception in tcp sending");
        close();
        return {false, 0};
    }
    return {true, *sent};
}

ReadResult TCPPort::read(std::size_t bufferSize)
{
    std::string data;
    const bool ok = readAppend(data, bufferSize);
    return {ok, std::move(data)};
}

bool TCPPort::readAppend(std::string& into, std::size_t bufferSize)
{
    if (!socket_.valid()) {
        diag::say("there is no connection");
        return false;
    }
    const std::size_t before = into.size();
    into.resize(before + bufferSize);
    const auto got = socket_.receive(into.data() + before, bufferSize);
    into.resize(before + got.value_or(0));
    if (!got) {
        diag::say("you have exception in tcp recving");
        close();
        return false;
    }
    if (*got == 0 && bufferSize > 0) {
        close(); // the peer ended the stream
        return false;
    }
    return true;
}

bool TCPPort::isclosed() const { return !socket_.valid(); }

} // namespace vorn
