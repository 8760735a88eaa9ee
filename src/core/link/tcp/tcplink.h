#pragma once
// A raw SCPI socket as a kind of link: its description and its face (the port it makes,
// its words, its resource string, and what is tried when its port refuses).

#include "core/link/face.h"
#include "core/link/hislip/hisliplink.h"
#include "core/link/iport.h"
#include "core/link/net/socket.h"
#include "core/link/resource.h"
#include "core/link/vxi11/vxi11link.h"

#include <memory>
#include <string>

namespace vorn::link::tcp {

// An instrument on a raw SCPI socket. orHislip and orVxi11 together: "the instrument at
// that address", as the window's Ethernet and vorn-scpi --tcp HOST mean it: when the port
// refuses the connection, the link is the host's HiSLIP server (port 4880, hislip0) if it
// has one, else VXI-11 to its device inst0 if its portmapper knows VXI-11.
struct TcpLink {
    net::TcpEndpoint endpoint;
    net::SocketWaits waits = net::kDefaultTcpWaits;
    bool orVxi11 = false;
    bool orHislip = false;
};

std::unique_ptr<IPort> makePort(const TcpLink& link);
// "192.168.1.20:5025"
std::string linkText(const TcpLink& link);
Resource resourceOf(const TcpLink& link);
TcpLink linkOfSocket(const Resource& resource, const net::SocketWaits& waits);
// The same host's HiSLIP and VXI-11 links, as the link asks for them, once its port refused.
// HiSLIP comes first, as VISA offers it first and it is the faster; its connect waits at
// most kFallbackConnect, so that a host with VXI-11 alone reaches it no more than that later.
Fallbacks<hislip::HislipLink, vxi11::Vxi11Link> fallbackOf(const TcpLink& link, const Status& opened);

} // namespace vorn::link::tcp
