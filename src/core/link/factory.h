#pragma once
// Every link is made here: a description of the link as the person chose it becomes the
// client's port and is opened. The window, vorn-scpi, the capture session and the search's
// probes all open links this way.
//
// Link is the table of the kinds of link. Each kind is a folder of its own with its
// description and its face (face.h): its port, its words, its resource string and, where
// it has one, its fallback. A new kind is that folder and one more row here; the compiler
// then names every place that must know it.

#include "core/link/connection.h"
#include "core/link/hislip/hisliplink.h"
#include "core/link/resource.h"
#include "core/link/tcp/tcplink.h"
#include "core/link/usb/usblink.h"
#include "core/link/visa/visalink.h"
#include "core/link/vxi11/vxi11link.h"
#include "core/result.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vorn::link {

using hislip::HislipLink;
using tcp::TcpLink;
using usb::UsbLink;
using usb::UsbtmcLink;
using visa::VisaLink;
using vxi11::Vxi11Link;

using Link = std::variant<TcpLink, UsbLink, Vxi11Link, UsbtmcLink, VisaLink, HislipLink>;

// The instrument as people name it, for the failure lines: "192.168.1.20:5025", the
// resource string of a VXI-11 or HiSLIP link, or the USB product name as the device list shows it.
std::string linkText(const Link& link);

// A USB link to a device the system holds with a driver the USB library cannot use
// (Windows: no WinUSB driver bound), as the scan found it.
bool needsDriver(const Link& link);

// The instrument at an address typed by hand, as both front ends take it: its raw SCPI
// socket, and, unless the person named that port alone (vorn-scpi --tcp HOST:PORT), the
// other links the host may offer when the raw port refuses (TcpLink's fallback).
Link instrumentAt(const net::TcpEndpoint& at, const net::SocketWaits& waits, bool thatPortOnly);

// The link a resource string names, with these limits.
Link linkOf(const Resource& resource, net::SocketWaits waits = net::kDefaultTcpWaits);
// The resource string of a link.
Resource resourceOf(const Link& link);

// The USB instruments on the bus now (usb::instruments); their links open on that bus.
std::vector<Link> usbInstruments(const std::shared_ptr<usb::Backend>& bus = usb::libusbBackend());

// Closes the client's port, makes the link's port the client's (watching the client's
// cancel flag) and opens it. Blocks as the port's open does; fails as it does, the port
// having said why on the console. A kind with a fallback whose port did not open tries
// the fallback next and, when that opens, says so in a notice; else it fails as its own
// port did.
Status connect(Scpiclient& client, const Link& link);

} // namespace vorn::link
