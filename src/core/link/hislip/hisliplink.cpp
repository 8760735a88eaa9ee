#include "core/link/hislip/hisliplink.h"

#include "core/link/hislip/hislipport.h"

namespace vorn::link::hislip {

std::unique_ptr<IPort> makePort(const HislipLink& link)
{
    return std::make_unique<HislipPort>(link.host, link.subAddress, link.waits);
}

std::string linkText(const HislipLink& link) { return resourceText(resourceOf(link)); }

Resource resourceOf(const HislipLink& link) { return {Resource::Hislip, link.host, link.subAddress}; }

HislipLink linkOfHislip(const Resource& resource, const net::SocketWaits& waits)
{
    return {resource.host, resource.device, waits};
}

} // namespace vorn::link::hislip
