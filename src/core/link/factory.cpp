#include "core/link/factory.h"

#include "core/diag.h"
#include "core/link/usb/devices.h"

namespace vorn::link {
namespace faces {

// The factory's own functions take any Link, and every kind converts to a Link: a kind's face
// function looked up from here must be its own (found by argument-dependent look-up) or
// none, never the factory's by conversion, which would call itself for ever. These hide them,
// so that a kind without a face function it must have does not compile.
void linkText() = delete;
void resourceOf() = delete;
void needsDriver() = delete;
void fallbackOf() = delete;

template <typename L>
std::string textOf(const L& link)
{
    return linkText(link);
}

template <typename L>
Resource resourceFor(const L& link)
{
    return resourceOf(link);
}

template <typename L>
bool needsDriverOf(const L& link)
{
    if constexpr (requires { needsDriver(link); })
        return needsDriver(link);
    else
        return false;
}

template <typename L>
constexpr bool hasFallback = requires(const L& link, const Status& opened) { fallbackOf(link, opened); };

template <typename L>
auto fallbackFor(const L& link, const Status& opened)
{
    return fallbackOf(link, opened);
}

} // namespace faces

namespace {

template <typename L>
Status open(Scpiclient& client, const L& link)
{
    client.reset(makePort(link));
    return client.open(0);
}

// The first of the fallbacks that opens says so; false when none did.
template <typename... F>
bool openFallback(Scpiclient& client, const Fallbacks<F...>& fallbacks)
{
    return std::apply(
        [&](const auto&... fallback) {
            const auto opens = [&](const auto& one) {
                if (!one || !open(client, one->link))
                    return false;
                diag::notice(one->notice);
                return true;
            };
            return (opens(fallback) || ...);
        },
        fallbacks);
}

template <typename L>
Status connectKind(Scpiclient& client, const L& link)
{
    const Status opened = open(client, link);
    if constexpr (faces::hasFallback<L>) {
        if (opened || !openFallback(client, faces::fallbackFor(link, opened)))
            return opened;
        return {};
    } else {
        return opened;
    }
}

} // namespace

std::string linkText(const Link& link)
{
    return std::visit([](const auto& l) { return faces::textOf(l); }, link);
}

bool needsDriver(const Link& link)
{
    return std::visit([](const auto& l) { return faces::needsDriverOf(l); }, link);
}

Link instrumentAt(const net::TcpEndpoint& at, const net::SocketWaits& waits, bool thatPortOnly)
{
    return TcpLink{at, waits, !thatPortOnly, !thatPortOnly};
}

Link linkOf(const Resource& resource, net::SocketWaits waits)
{
    switch (resource.kind) {
    case Resource::Socket:
        return tcp::linkOfSocket(resource, waits);
    case Resource::Instr:
        return vxi11::linkOfInstr(resource, waits);
    case Resource::Hislip:
        return hislip::linkOfHislip(resource, waits);
    case Resource::UsbInstr:
        return usb::linkOfInstr(resource);
    case Resource::UsbRaw:
        return usb::linkOfRaw(resource);
    }
    return vxi11::linkOfInstr(resource, waits);
}

Resource resourceOf(const Link& link)
{
    return std::visit([](const auto& l) { return faces::resourceFor(l); }, link);
}

std::vector<Link> usbInstruments(const std::shared_ptr<usb::Backend>& bus)
{
    std::vector<Link> links;
    for (const usb::Listed& listed : usb::instruments(bus))
        links.push_back(std::visit([](const auto& l) { return Link(l); }, listed));
    return links;
}

Status connect(Scpiclient& client, const Link& link)
{
    return std::visit([&](const auto& l) { return connectKind(client, l); }, link);
}

} // namespace vorn::link
