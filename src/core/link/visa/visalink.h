#pragma once
// A USB instrument that the system's VISA library holds, as a kind of link: its
// description and its face.

#include "core/link/iport.h"
#include "core/link/resource.h"

#include <memory>
#include <optional>
#include <string>

namespace vorn::link::visa {

// A USB instrument that the system's VISA library holds (Windows: a maker's VISA driver
// bound to it, so that libusb cannot open it), by the resource string the library gives.
struct VisaLink {
    std::string resource;
    std::string name; // as the device list shows it
};

std::unique_ptr<IPort> makePort(const VisaLink& link);
std::string linkText(const VisaLink& link);
Resource resourceOf(const VisaLink& link);

// The library's link to the instrument a resource string names; nullopt when there is no
// library or it does not know the instrument. name: how the link is shown.
std::optional<VisaLink> visaLinkOf(const Resource& wanted, std::string name);

} // namespace vorn::link::visa
