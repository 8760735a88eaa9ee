#include "core/link/usb/usb_backend.h"

#include "core/instrument/families.h"

#include <mutex>
#include <utility>

namespace vorn::link::usb {
namespace {

struct Current {
    std::mutex mutex;
    std::shared_ptr<Backend> backend;
};

Current& current()
{
    static Current c;
    return c;
}

} // namespace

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

std::shared_ptr<Backend> backend()
{
    auto& c = current();
    std::lock_guard lock(c.mutex);
    if (!c.backend)
        c.backend = libusbBackend();
    return c.backend;
}

std::shared_ptr<Backend> setBackend(std::shared_ptr<Backend> next)
{
    auto& c = current();
    std::lock_guard lock(c.mutex);
    auto previous = c.backend ? std::move(c.backend) : libusbBackend();
    c.backend = next ? std::move(next) : libusbBackend();
    return previous;
}

} // namespace vorn::link::usb
