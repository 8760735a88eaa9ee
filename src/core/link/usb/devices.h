#pragma once
// The USB instruments on the bus now, as the window and vorn-scpi list them.

#include "core/link/usb/usblink.h"
#include "core/link/visa/visalink.h"

#include <memory>
#include <variant>
#include <vector>

namespace vorn::link::usb {

using Listed = std::variant<UsbLink, UsbtmcLink, visa::VisaLink>;

// The matchers of the two families (instrument::kFamilies), first family first.
Matchers familyMatchers();

// The two families first (first family first), then every USBTMC interface of any other
// device; a USBTMC instrument is named by its product string, with its serial number where
// two share a name. Where the system's VISA library is installed, the USB instruments it
// knows come too: in the place of a USBTMC entry that needs another driver, the others
// last. Scans the bus, and each USB entry opens on it; empty when the USB library fails
// and there is no VISA.
std::vector<Listed> instruments(const std::shared_ptr<Backend>& bus);

} // namespace vorn::link::usb
