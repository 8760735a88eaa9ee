#include "core/link/vxi11/vxi11link.h"

#include "core/link/vxi11/vxi11port.h"

namespace vorn::link::vxi11 {

std::unique_ptr<IPort> makePort(const Vxi11Link& link)
{
    return std::make_unique<Vxi11Port>(link.host, link.device, link.waits);
}

std::string linkText(const Vxi11Link& link) { return resourceText(resourceOf(link)); }

Resource resourceOf(const Vxi11Link& link) { return {Resource::Instr, link.host, link.device}; }

Vxi11Link linkOfInstr(const Resource& resource, const net::SocketWaits& waits)
{
    return {resource.host, resource.device, waits};
}

} // namespace vorn::link::vxi11
