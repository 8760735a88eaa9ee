#pragma once
// The operating system's TCP socket behind a small interface: its loops once (socket.cpp)
// over a few calls per platform (socket_io.h: socket_posix.cpp, socket_win.cpp), and the
// resolver (socket_addresses.cpp). The stream ports hold one each (TCPPort, Vxi11Port,
// which also asks the portmapper over one); hostport.cpp asks isIpv6Address.

#include "core/cancel.h"
#include "core/link/net/endpoint.h"
#include "core/link/waits.h"
#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::link::net {

struct SocketWaits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds idle; // longest wait for the next received byte
    std::chrono::milliseconds send; // longest time a send may stay blocked
};

inline constexpr SocketWaits kDefaultTcpWaits{waits::kTcpConnect, waits::kTcpIdle, waits::kTcpSend};

// One address to connect to, IPv4 or IPv6: the system's socket address, byte for byte.
struct SocketAddress {
    std::string bytes;
};
using SocketAddresses = std::vector<SocketAddress>;

// Where an endpoint can be reached: its IPv4 address, or every address the system's
// resolver gives for its host (getaddrinfo, either family), in the resolver's order.
// Unresolved (detail: the host) when the resolver knows none. The resolver blocks and
// no cancel reaches it; it answers at once for a numeric host.
Result<SocketAddresses> resolve(const TcpEndpoint& at);
// Whether the system reads text as an IPv6 address (a zone included, where it takes one).
bool isIpv6Address(const std::string& text);

// Owns one connected stream socket; move-only. Destruction closes it without
// draining. Every wait is cut into slices (cancel.h), so a raised cancel flag ends it
// within kCancelCheck with Cancelled; a send or receive that finds the flag raised fails
// with Cancelled before it moves a byte.
class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept
        : handle_(std::exchange(other.handle_, kInvalid)),
          waits_(other.waits_),
          cancel_(other.cancel_)
    {
    }
    Socket& operator=(Socket&& other) noexcept
    {
        Socket old(std::move(*this)); // closes what this held
        handle_ = std::exchange(other.handle_, kInvalid);
        waits_ = other.waits_;
        cancel_ = other.cancel_;
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A socket connected to the first of the addresses, in order, that takes it, all
    // within one waits.connect. Else why the last one tried failed: the peer refuses or
    // cannot be reached (Refused), the limit passes (ConnectTimedOut), or the system
    // fails (Failed). cancel (may be null) must outlive the socket.
    static Result<Socket> connect(const SocketAddresses& to, const SocketWaits& waits,
                                  const CancelFlag* cancel = nullptr);

    bool valid() const;
    // The idle limit of the receives that follow.
    void setIdle(std::chrono::milliseconds idle) { waits_.idle = idle; }
    // The cancel flag the waits that follow watch (null: none).
    void watch(const CancelFlag* cancel) { cancel_ = cancel; }
    // Sends each small message at once instead of holding it back for more (no Nagle);
    // false when the system refuses.
    bool setNoDelay();
    // Sends every byte (repeating for remainders). Fails with SendTimedOut, PeerClosed
    // or Failed.
    Result<std::size_t> sendAll(std::string_view data);
    // One receive of at most max bytes into buf, waiting only when none are there yet; 0
    // means the peer ended the stream. Fails with NoReply when the idle limit passes with
    // nothing received, PeerClosed on a reset, or Failed.
    Result<std::size_t> receive(char* buf, std::size_t max);
    // Receives and discards whatever is pending without waiting; failures only end it.
    void drain();
    // Shuts both directions down and closes; never reports a failure.
    void shutdownAndClose();

private:
    // One try of connect, for at most `within`.
    static Result<Socket> connectTo(const SocketAddress& to, std::chrono::milliseconds within, const SocketWaits& waits,
                                    const CancelFlag* cancel);
    Socket(std::intptr_t handle, const SocketWaits& waits, const CancelFlag* cancel)
        : handle_(handle),
          waits_(waits),
          cancel_(cancel)
    {
    }
    static constexpr std::intptr_t kInvalid = -1;
    std::intptr_t handle_ = kInvalid;
    SocketWaits waits_{};
    const CancelFlag* cancel_ = nullptr;
};

} // namespace vorn::link::net
