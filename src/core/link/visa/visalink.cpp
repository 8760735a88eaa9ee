#include "core/link/visa/visalink.h"

#include "core/link/visa/visa.h"
#include "core/link/visa/visaport.h"

namespace vorn::link::visa {

std::unique_ptr<IPort> makePort(const VisaLink& link)
{
    return std::make_unique<VisaPort>(system(), link.resource, link.name);
}

std::string linkText(const VisaLink& link) { return link.name; }

Resource resourceOf(const VisaLink& link) { return parseResource(link.resource).value; }

std::optional<VisaLink> visaLinkOf(const Resource& wanted, std::string name)
{
    const auto library = system();
    if (!library)
        return std::nullopt;
    for (const std::string& listed : usbInstruments(*library))
        if (const auto named = parseResource(listed); named && named.value == wanted)
            return VisaLink{listed, std::move(name)};
    return std::nullopt;
}

} // namespace vorn::link::visa
