#include "core/link/usb_backend.h"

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
