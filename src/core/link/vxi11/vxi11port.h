#pragma once
// The port for an instrument's VXI-11 core channel (ONC RPC over TCP): the host's
// portmapper is asked for the channel's port, a link is made to the instrument's LAN device
// ("inst0" for the instrument itself), and the client's bytes go out in device_write calls
// and come back from device_read calls. The block reader sees the same bytes as over a raw
// socket.
//
// Blocking: as TCPPort, with the same limits: every call waits at most waits.connect for a
// connect, waits.send for the instrument to take a call, waits.idle for its reply; the
// instrument is given waits.idle as its own io_timeout and lock_timeout.
// Failure: a failed write or read writes its line and drops the link at once (no
// destroy_link: the connection's end destroys it on the instrument), so that isclosed()
// is true; a cancel does the same within kCancelCheck, and no byte that came after it is
// taken as a reply. The instrument's error codes become InstrumentRefused (or NoReply for
// its I/O timeout) with their words; anything outside the protocol, ProtocolError.

#include "core/link/iport.h"
#include "core/link/net/socket.h"
#include "core/link/pending.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::link::vxi11 {

class Vxi11Port final : public IPort {
public:
    // host: the instrument, its port the portmapper's (111). Touches no network; the port
    // starts closed.
    Vxi11Port(net::TcpEndpoint host, std::string device, net::SocketWaits waits = net::kDefaultTcpWaits);
    ~Vxi11Port() override;
    Vxi11Port(const Vxi11Port&) = delete;
    Vxi11Port& operator=(const Vxi11Port&) = delete;

    // One record: the resource string ("TCPIP0::host::inst0::INSTR").
    std::vector<std::string> connections() const override;
    bool isclosed() const override;
    bool marksMessageEnds() const override { return true; }
    bool atMessageEnd() const override { return ended_ && record_.empty(); }

private:
    // Asks the portmapper, connects to the core channel and creates the link. Fails with
    // the connect's reason, NoService (the portmapper does not know the program),
    // InstrumentRefused (create_link's error) or ProtocolError, after the line
    // "cannot open <resource>".
    Status _open(std::size_t idx) override;
    // destroy_link, then the connection's orderly end.
    void _close() override;
    // device_write calls of at most the link's maxRecvSize each, END on the last.
    WriteResult _write(std::string_view data) override;
    // What the last device_read brought and was not taken yet, else one more device_read.
    // A few in a row that bring neither data nor END fail with ProtocolError.
    Status _readAppend(std::string& into, std::size_t bufferSize) override;
    // A failed call leaves the channel at an unknown place: the connection is dropped
    // (its end destroys the link on the instrument).
    void _drop() override;
    Result<std::string_view> call(std::uint32_t procedure, std::string_view arguments);
    Status receiveRecord();

    net::TcpEndpoint host_;
    std::string device_;
    std::string resource_;
    net::SocketWaits waits_;
    net::Socket socket_;
    std::int32_t link_ = 0;
    std::size_t write_piece_ = 0;
    std::uint32_t xid_;
    PendingBytes record_;         // the last reply; what of its read data has not been taken
    bool ended_ = false;          // the last device_read ended the message
    std::size_t empty_reads_ = 0; // in a row, with neither data nor END
};

} // namespace vorn::link::vxi11
