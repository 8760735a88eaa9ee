#pragma once
// A raw SCPI socket as a kind of link: its description and its face (the port it makes,
// its words, its resource string, and what is tried when its port refuses).

#include "core/link/face.h"
#include "core/link/iport.h"
#include "core/link/net/socket.h"
#include "core/link/resource.h"
#include "core/link/vxi11/vxi11link.h"

#include <memory>
#include <optional>
#include <string>

namespace vorn::link::tcp {

// An instrument on a raw SCPI socket. orVxi11: "the instrument at that address", as the
// window's Ethernet and vorn-scpi --tcp HOST mean it: when the port refuses the connection
// and the host's portmapper knows VXI-11, the link is VXI-11 to its device inst0 instead.
struct TcpLink {
    net::TcpEndpoint endpoint;
    net::SocketWaits waits = net::kDefaultTcpWaits;
    bool orVxi11 = false;
};

std::unique_ptr<IPort> makePort(const TcpLink& link);
// "192.168.1.20:5025"
std::string linkText(const TcpLink& link);
Resource resourceOf(const TcpLink& link);
TcpLink linkOfSocket(const Resource& resource, const net::SocketWaits& waits);
// The VXI-11 link of the same host, for an orVxi11 link whose port refused.
std::optional<Fallback<vxi11::Vxi11Link>> fallbackOf(const TcpLink& link, const Status& opened);

} // namespace vorn::link::tcp
