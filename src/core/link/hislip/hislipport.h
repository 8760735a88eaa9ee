#pragma once
// The port for an instrument's HiSLIP server, in synchronized mode (an instrument that
// prefers overlap mode is served the same way: one query at a time): a synchronous
// channel for the client's bytes (Data... DataEnd) and the replies, and an asynchronous one
// for the device clear. DataEnd is the reply's end, as END is on VXI-11.
//
// Blocking: the open's handshake waits at most waits.connect in all; every send at most
// waits.send, every reply waits.idle (or the shorter reply wait) for its next byte.
// Failure: a failed write or read writes its line and ends the link. Before the two
// connections close, a device clear (bounded by kClearWait) stops what the instrument was
// still doing for us, so the next link to it starts clean. Error and FatalError become
// InstrumentRefused with the code's words; anything outside the protocol, HislipError.

#include "core/link/hislip/hislip.h"
#include "core/link/iport.h"
#include "core/link/net/socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::link::hislip {

// The most the device clear after a failure may take before both connections close.
inline constexpr std::chrono::milliseconds kClearWait{1000};
// The largest payload of a message the client takes (its AsyncMaxMsgSize): a screen of
// megabytes comes in a few messages.
inline constexpr std::uint64_t kMostPayload = 1u << 20;

class HislipPort final : public IPort {
public:
    // host: the instrument, its port the HiSLIP server's. Touches no network; the port
    // starts closed.
    HislipPort(net::TcpEndpoint host, std::string subAddress, net::SocketWaits waits = net::kDefaultTcpWaits);
    ~HislipPort() override;
    HislipPort(const HislipPort&) = delete;
    HislipPort& operator=(const HislipPort&) = delete;

    // One record: the resource string ("TCPIP0::host::hislip0::INSTR").
    std::vector<std::string> connections() const override;
    bool isclosed() const override;
    bool marksMessageEnds() const override { return true; }
    bool atMessageEnd() const override { return at_end_; }

    // The id the next Data or DataEnd carries.
    std::uint32_t nextMessageId() const { return next_id_; }
    // The instrument's maximum message size (0 on a closed port).
    std::uint64_t instrumentMaxMessage() const { return instrument_max_; }

private:
    // Both channels' handshake. Fails with the connect's reason, InstrumentRefused (a
    // FatalError or Error, a sub-address the instrument does not know, an instrument that
    // requires encryption) or HislipError, after the line "cannot open <resource>".
    Status _open(std::size_t idx) override;
    void _close() override;
    // Data messages that fit the instrument's size, DataEnd on the last.
    WriteResult _write(std::string_view data) override;
    // The rest of the reply's current message, else the next message of the reply; a
    // message of another id is dropped whole.
    Status _readAppend(std::string& into, std::size_t bufferSize) override;
    void _drop() override;

    Status handshake(std::chrono::steady_clock::time_point deadline);
    Status send(net::Socket& channel, std::string_view message);
    Result<Header> nextHeader(net::Socket& channel, std::chrono::milliseconds wait);
    Status skip(net::Socket& channel, std::uint64_t bytes);
    Status instrumentError(net::Socket& channel, const Header& header);
    // AsyncDeviceClear ... DeviceClearAcknowledge; false when it did not complete in time.
    bool clearDevice();

    net::TcpEndpoint host_;
    std::string sub_address_;
    std::string resource_;
    net::SocketWaits waits_;
    net::Socket sync_;
    net::Socket async_;
    std::uint64_t instrument_max_ = 0;
    std::uint16_t session_ = 0;
    bool overlap_ = false;
    std::uint32_t next_id_ = 0;
    std::uint32_t reply_id_ = 0;   // the id of the last DataEnd sent: the reply's
    bool rmt_delivered_ = false;   // a reply's DataEnd was handed out since the last send
    std::uint32_t message_id_ = 0; // of the message whose payload is handed out
    std::uint64_t payload_left_ = 0;
    bool message_ends_ = false; // it is a DataEnd
    bool at_end_ = false;
};

} // namespace vorn::link::hislip
