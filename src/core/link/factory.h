#pragma once
// Every link is made here: a description of the link as the person chose it becomes the
// client's port and is opened. The window, vorn-scpi, the capture session (which opens a
// link again from its description) and the search's probes all open links this way; a
// new kind of link is one more description and one more port, and nothing else changes.

#include "core/link/connection.h"
#include "core/link/tcpport.h"
#include "core/link/usbport.h"
#include "core/result.h"

#include <string>
#include <variant>
#include <vector>

namespace vorn::link {

// An instrument on a raw SCPI socket.
struct TcpLink {
    net::TcpEndpoint endpoint;
    net::SocketWaits waits = kDefaultTcpWaits;
};

// An instrument of the two families on the USB bus, as a scan found it: it is found again
// by its ids and bus address when the link opens.
struct UsbLink {
    detail::DEVInfo device;
};

using Link = std::variant<TcpLink, UsbLink>;

// The instrument as people name it, for the failure lines: "192.168.1.20:5025", or the USB
// product name as the device list shows it.
std::string linkText(const Link& link);

// The instruments of the two families on the USB bus now, first family first: the order
// in which the window and vorn-scpi list them. Scans the bus; empty when the library fails.
std::vector<UsbLink> usbInstruments();

// Closes the client's port, makes the link's port the client's (watching the client's
// cancel flag) and opens it. Blocks as the port's open does; fails as it does, the port
// having said why on the console.
Status connect(Scpiclient& client, const Link& link);

} // namespace vorn::link
