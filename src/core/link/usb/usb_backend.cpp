#include "core/link/usb/usb_backend.h"

#include "core/instrument/families.h"

namespace vorn::link::usb {

std::optional<Pipes> familyPipes(const std::vector<Interface>& interfaces)
{
    for (const Interface& setting : interfaces) {
        Pipes pipes{setting.number, setting.altsetting, {}, {}};
        for (const Endpoint& e : setting.endpoints) {
            if (e.address == instrument::kFamilyOutEndpoint)
                pipes.out = e;
            else if (e.address == instrument::kFamilyInEndpoint)
                pipes.in = e;
        }
        if (pipes.out.address != 0 && pipes.in.address != 0)
            return pipes;
    }
    return std::nullopt;
}

std::optional<Pipes> bulkPipes(const std::vector<Interface>& interfaces, std::uint8_t number)
{
    for (const Interface& setting : interfaces) {
        if (setting.number != number)
            continue;
        Pipes pipes{setting.number, setting.altsetting, {}, {}};
        for (const Endpoint& e : setting.endpoints) {
            if (e.type != kBulk)
                continue;
            Endpoint& slot = (e.address & 0x80) ? pipes.in : pipes.out;
            if (slot.address == 0)
                slot = e;
        }
        if (pipes.out.address == 0 || pipes.in.address == 0)
            return std::nullopt;
        return pipes;
    }
    return std::nullopt;
}

} // namespace vorn::link::usb
