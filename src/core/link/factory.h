#pragma once
// Every link is made here: a description of the link as the person chose it becomes the
// client's port and is opened. The window, vorn-scpi, the capture session (which opens a
// link again from its description) and the search's probes all open links this way; a
// new kind of link is one more description and one more port, and nothing else changes.

#include "core/link/connection.h"
#include "core/link/resource.h"
#include "core/link/tcpport.h"
#include "core/link/usbport.h"
#include "core/link/usbtmcport.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorn::link {

// An instrument on a raw SCPI socket. orVxi11: "the instrument at that address", as the
// window's Ethernet and vorn-scpi --tcp HOST mean it: when the port refuses the connection
// and the host's portmapper knows VXI-11, the link is VXI-11 to its device inst0 instead.
struct TcpLink {
    net::TcpEndpoint endpoint;
    net::SocketWaits waits = kDefaultTcpWaits;
    bool orVxi11 = false;
};

// An instrument's VXI-11 core channel: host is the instrument, its port the portmapper's.
struct Vxi11Link {
    net::TcpEndpoint host;
    std::string device = std::string(kDefaultLanDevice);
    net::SocketWaits waits = kDefaultTcpWaits;
};

// An instrument of the two families on the USB bus, as a scan found it: it is found again
// by its ids and bus address when the link opens (by its ids and serial number when a
// resource string named it).
struct UsbLink {
    detail::DEVInfo device;
};

// A USBTMC interface of an instrument of any maker, found as UsbLink's device is.
struct UsbtmcLink {
    detail::DEVInfo device;
    std::uint8_t interface = 0;
};

// A USB instrument that the system's VISA library holds (Windows: a maker's VISA driver
// bound to it, so that libusb cannot open it), by the resource string the library gives.
struct VisaLink {
    std::string resource;
    std::string name; // as the device list shows it
};

using Link = std::variant<TcpLink, UsbLink, Vxi11Link, UsbtmcLink, VisaLink>;

// The instrument as people name it, for the failure lines: "192.168.1.20:5025", the
// resource string of a VXI-11 link, or the USB product name as the device list shows it.
std::string linkText(const Link& link);

// A USB link to a device the system holds with a driver the USB library cannot use
// (Windows: no WinUSB driver bound), as the scan found it.
bool needsDriver(const Link& link);

// The link a resource string names, with these limits.
Link linkOf(const Resource& resource, net::SocketWaits waits = kDefaultTcpWaits);
// The resource string of a link.
Resource resourceOf(const Link& link);

// The USB instruments on the bus now, as the window and vorn-scpi list them: the two
// families first (first family first), then every USBTMC interface of any other device;
// a USBTMC instrument is named by its product string, with its serial number where two
// share a name. Where the system's VISA library is installed, the USB instruments it
// knows come too: in the place of a USBTMC entry that needs another driver, the others
// last. Scans the bus; empty when the USB library fails and there is no VISA.
std::vector<Link> usbInstruments();

// Closes the client's port, makes the link's port the client's (watching the client's
// cancel flag) and opens it. Blocks as the port's open does; fails as it does, the port
// having said why on the console. A TcpLink orVxi11 whose port refuses tries VXI-11 next
// and, when that opens, says so in a notice; else it fails as the raw port did. Likewise
// a UsbtmcLink that libusb cannot open (not found, or another driver holds it) tries the
// system's VISA library with its resource string.
Status connect(Scpiclient& client, const Link& link);

} // namespace vorn::link
