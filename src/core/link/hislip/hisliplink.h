#pragma once
// HiSLIP as a kind of link: its description and its face.

#include "core/link/iport.h"
#include "core/link/net/socket.h"
#include "core/link/resource.h"

#include <memory>
#include <string>

namespace vorn::link::hislip {

// An instrument's HiSLIP server: host is the instrument, its port the server's (4880).
struct HislipLink {
    net::TcpEndpoint host;
    std::string subAddress = std::string(kDefaultHislipDevice);
    net::SocketWaits waits = net::kDefaultTcpWaits;
};

std::unique_ptr<IPort> makePort(const HislipLink& link);
// Its resource string: "TCPIP0::192.168.1.20::hislip0::INSTR"
std::string linkText(const HislipLink& link);
Resource resourceOf(const HislipLink& link);
HislipLink linkOfHislip(const Resource& resource, const net::SocketWaits& waits);

} // namespace vorn::link::hislip
