#include "core/link/usb/devices.h"

#include "core/instrument/families.h"
#include "core/link/usb/usbtmc.h"
#include "core/link/visa/visa.h"

#include <algorithm>
#include <optional>

namespace vorn::link::usb {
namespace {

// The USB instruments the VISA library knows, each in the place of the USBTMC entry of the
// same instrument that libusb cannot open, else after everything; one that libusb opens
// stays libusb's.
void addVisaInstruments(std::vector<Listed>& found, const visa::Library& library)
{
    for (const std::string& name : visa::usbInstruments(library)) {
        const auto named = parseResource(name);
        const auto same = std::find_if(found.begin(), found.end(), [&](const Listed& l) {
            const auto* usbtmc = std::get_if<UsbtmcLink>(&l);
            return usbtmc && named && resourceOf(*usbtmc) == named.value;
        });
        if (same == found.end())
            found.push_back(visa::VisaLink{name, name});
        else if (const auto& usbtmc = std::get<UsbtmcLink>(*same); needsDriver(usbtmc))
            *same = visa::VisaLink{name, usbtmc.device.devname()};
    }
}

} // namespace

Matchers familyMatchers()
{
    Matchers matchers;
    for (const instrument::HwId& family : instrument::kFamilies)
        matchers.emplace_back(
            [family](const DeviceInfo& dev) { return dev.vid == family.VID && dev.pid == family.PID; });
    return matchers;
}

std::vector<Listed> instruments(const std::shared_ptr<Backend>& bus)
{
    std::vector<Listed> found;
    const Matchers families = familyMatchers();
    for (const Matcher& family : families)
        for (detail::DEVInfo& device : detail::USBUtils::scan(*bus, family))
            found.push_back(UsbLink{std::move(device), bus});

    std::vector<UsbtmcLink> usbtmc;
    for (const auto& dev : bus->devices().value) {
        const auto info = dev->info();
        if (std::any_of(families.begin(), families.end(), [&](const Matcher& family) { return family(info); }))
            continue;
        std::optional<detail::DEVInfo> record;
        for (const Interface& setting : dev->interfaces()) {
            if (setting.cls != usbtmc::kInterfaceClass || setting.subclass != usbtmc::kInterfaceSubclass
                || setting.altsetting != 0)
                continue;
            if (!record)
                record = detail::USBUtils::recordOf(*dev);
            usbtmc.push_back({*record, setting.number, bus});
        }
    }
    for (const UsbtmcLink& link : usbtmc) {
        const detail::DEVInfo& d = link.device;
        const bool shared =
            std::count_if(usbtmc.begin(), usbtmc.end(),
                          [&](const UsbtmcLink& other) { return other.device.devname() == d.devname(); })
            > 1;
        if (!shared || d.serial().empty()) {
            found.push_back(link);
            continue;
        }
        const detail::DEVInfo named(d.vid(), d.pid(), d.addr(), d.devname() + " (" + d.serial() + ")", d.serial(),
                                    d.needsDriver());
        found.push_back(UsbtmcLink{named, link.interface, bus});
    }
    if (const auto library = visa::system())
        addVisaInstruments(found, *library);
    return found;
}

} // namespace vorn::link::usb
