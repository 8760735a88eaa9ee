#pragma once
// VISA resource strings, the field's names for instruments:
//   TCPIP[board]::HOST[::LAN device name]::INSTR   VXI-11 (device "inst0" when not given)
//   TCPIP[board]::HOST::hislipN[,PORT]::INSTR      HiSLIP (port 4880 when not given)
//   TCPIP[board]::HOST::PORT::SOCKET               a raw SCPI socket
//   USB[board]::VID::PID::SERIAL[::N][::INSTR]     USBTMC on interface N (0 when not given)
//   USB[board]::VID::PID::SERIAL[::N]::RAW         the two families' raw endpoints
// Keywords in any letter case, as VISA takes them; HOST an IPv4 address, a host name or an
// IPv6 address in brackets; VID and PID in hex after 0x or in decimal; SERIAL the device's
// serial number, empty for a device that has none (the first with those ids); the board
// number is read and then plays no part.

#include "core/link/net/endpoint.h"
#include "core/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::link {

inline constexpr std::string_view kDefaultLanDevice = "inst0";
// Where the host of an INSTR resource is asked for its VXI-11 channel: the portmapper.
inline constexpr std::uint16_t kPortmapperPort = 111;
// A HiSLIP server's port, and the sub-address of the instrument itself.
inline constexpr std::uint16_t kHislipPort = 4880;
inline constexpr std::string_view kDefaultHislipDevice = "hislip0";

struct Resource {
    enum Kind { Instr, Socket, UsbInstr, UsbRaw, Hislip };
    Resource() = default;
    // On the network: Instr, Socket or Hislip.
    Resource(Kind k, net::TcpEndpoint h, std::string d = std::string(kDefaultLanDevice))
        : kind(k),
          host(std::move(h)),
          device(std::move(d))
    {
    }
    // On USB: UsbInstr or UsbRaw.
    Resource(Kind k, std::uint16_t v, std::uint16_t p, std::string s, std::uint8_t i = 0)
        : kind(k),
          vid(v),
          pid(p),
          serial(std::move(s)),
          interface(i)
    {
    }

    Kind kind = Instr;
    // The host; its port the raw socket's for Socket, the portmapper's for Instr, the
    // HiSLIP server's for Hislip.
    net::TcpEndpoint host;
    std::string device = std::string(kDefaultLanDevice); // Instr; for Hislip its sub-address
    // UsbInstr and UsbRaw only
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string serial;
    std::uint8_t interface = 0;
    friend bool operator==(const Resource&, const Resource&) = default;
};

// The resource, or BadArgument with the reason in words as the detail.
Result<Resource> parseResource(std::string_view text);

// As VISA prints it: "TCPIP0::192.168.1.20::inst0::INSTR", "TCPIP0::[::1]::5025::SOCKET",
// "TCPIP0::192.168.1.20::hislip0::INSTR" (",PORT" after hislipN only when it is not 4880),
// "USB0::0x0957::0x1796::MY123::INSTR" (the interface only when it is not 0).
std::string resourceText(const Resource& resource);

} // namespace vorn::link
