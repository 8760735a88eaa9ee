#pragma once
// VXI-11's core channel as a kind of link: its description and its face.

#include "core/link/iport.h"
#include "core/link/net/socket.h"
#include "core/link/resource.h"

#include <memory>
#include <string>

namespace vorn::link::vxi11 {

// An instrument's VXI-11 core channel: host is the instrument, its port the portmapper's.
struct Vxi11Link {
    net::TcpEndpoint host;
    std::string device = std::string(kDefaultLanDevice);
    net::SocketWaits waits = net::kDefaultTcpWaits;
};

std::unique_ptr<IPort> makePort(const Vxi11Link& link);
// Its resource string: "TCPIP0::192.168.1.20::inst0::INSTR"
std::string linkText(const Vxi11Link& link);
Resource resourceOf(const Vxi11Link& link);
Vxi11Link linkOfInstr(const Resource& resource, const net::SocketWaits& waits);

} // namespace vorn::link::vxi11
