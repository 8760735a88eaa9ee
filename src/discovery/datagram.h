#pragma once
// The search's side of the operating system: the IPv4 interfaces it may send on and UDP
// sockets for its broadcast and multicast queries. One implementation file per platform
// (datagram_posix.cpp, datagram_win.cpp).

#include "core/link/net/endpoint.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::discovery {

inline constexpr link::net::Octets kMdnsGroup{224, 0, 0, 251};
inline constexpr std::uint16_t kMdnsPort = 5353;

// An IPv4 interface that is up, can broadcast and is not the loopback.
struct Interface {
    std::string name;
    link::net::Octets address{};
    link::net::Octets broadcast{};
};
// In the system's order; empty when there is none or the system will not say.
std::vector<Interface> broadcastInterfaces();

struct Datagram {
    link::net::Octets from{};
    std::uint16_t port = 0;
    std::string bytes;
};

// An IPv4 UDP socket; move-only, closed by its destructor.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}
    UdpSocket& operator=(UdpSocket&& other) noexcept
    {
        UdpSocket old(std::move(*this));
        handle_ = std::exchange(other.handle_, kInvalid);
        return *this;
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // On an ephemeral port of every address, allowed to broadcast; multicasts with the
    // time to live mDNS asks for (255). nullopt with the system's reason in `why`.
    static std::optional<UdpSocket> forQueries(std::string& why);
    // On port 5353 beside other listeners (Avahi, the system's own responder), in the mDNS
    // group on each interface; nullopt where the system will not share the port.
    static std::optional<UdpSocket> mdnsListener(std::span<const Interface> interfaces);

    bool sendTo(const link::net::Octets& to, std::uint16_t port, std::string_view bytes);
    // To the mDNS group, leaving through `via`.
    bool sendMulticast(const Interface& via, std::string_view bytes);

    // Waits at most `slice` for a datagram on any of the sockets: its index and the
    // datagram, or nullopt when none came.
    static std::optional<std::pair<std::size_t, Datagram>> receiveAny(std::span<UdpSocket* const> sockets,
                                                                      std::chrono::milliseconds slice);

private:
    explicit UdpSocket(std::intptr_t handle) : handle_(handle) {}
    static constexpr std::intptr_t kInvalid = -1;
    std::intptr_t handle_ = kInvalid;
};

} // namespace vorn::discovery
