#include "discovery/probes.h"

#include "core/diag.h"
#include "core/instrument/identity.h"
#include "core/link/connection.h"
#include "core/link/factory.h"
#include "core/link/identify.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>

namespace vorn::discovery {
namespace {

// Probes at a time; a network with more instruments than this is asked in turns.
constexpr std::size_t kMaxProbes = 32;

// The identity a link gives within its limits, or nullopt.
std::optional<instrument::Identity> askOver(const link::Link& at, const CancelFlag* cancel)
{
    link::Scpiclient client;
    client.watch(cancel);
    if (!link::connect(client, at))
        return std::nullopt;
    std::optional<instrument::Identity> identity;
    if (const auto answer = link::askIdentityAnswer(client))
        identity = instrument::parseIdentity(answer.value);
    client.close();
    return identity;
}

} // namespace

bool identify(std::vector<Found>& found, std::chrono::steady_clock::time_point until, const CancelFlag* cancel,
              std::uint16_t portmapperPort)
{
    struct Ask {
        std::size_t entry;
        link::Resource at;
        std::optional<instrument::Identity> identity;
        bool ended = false;
    };
    const auto hislipOf = [](const Found& f) {
        return link::Resource{link::Resource::Hislip, {f.address, f.hislipPort}, std::string(link::kDefaultHislipDevice)};
    };
    // An entry's links in the order their answers count: the raw socket first, then HiSLIP,
    // the faster of the other two and the one VISA offers first.
    std::vector<Ask> asks;
    for (std::size_t i = 0; i < found.size(); ++i) {
        asks.push_back({i, {link::Resource::Socket, {found[i].address, found[i].port}, {}}, std::nullopt});
        if (found[i].hislipPort != 0)
            asks.push_back({i, hislipOf(found[i]), std::nullopt});
        if (found[i].methods & Vxi11)
            asks.push_back({i, {link::Resource::Instr, {found[i].address, portmapperPort}}, std::nullopt});
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t asksEnded = 0, entriesIdentified = 0;
    // Known for good once a link has told it and every link whose answer would count
    // before it has ended without one: then the result is what waiting longer would give.
    auto identityKnown = [&](std::size_t entry) {
        for (const Ask& a : asks)
            if (a.entry == entry && (!a.ended || a.identity))
                return a.ended;
        return false;
    };
    // The probes of an entry watch its flag: raised once its identity is known, and for
    // every entry once nothing more is waited for (the search's own cancel is polled
    // here, since whoever raises it tells nobody).
    std::vector<CancelFlag> stop(found.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < asks.size();) {
            Ask& a = asks[i];
            diag::HeldLines lines;
            bool stopped = stop[a.entry].requested();
            if (!stopped) {
                const auto left = timeLeft(until);
                a.identity = askOver(link::linkOf(a.at, {left, left, left}), &stop[a.entry]);
                stopped = stop[a.entry].requested();
            }
            bool needless = false;
            {
                const std::scoped_lock lock(mutex);
                a.ended = true;
                ++asksEnded;
                // Ended because its entry's identity is known: what it says of its end is no fault.
                needless = stopped && identityKnown(a.entry);
                if (!stop[a.entry].requested() && identityKnown(a.entry)) {
                    ++entriesIdentified;
                    stop[a.entry].request();
                }
                changed.notify_all();
            }
            if (!needless)
                lines.release();
        }
    };
    {
        std::vector<std::jthread> workers;
        for (std::size_t n = 0; n < std::min(asks.size(), kMaxProbes); ++n)
            workers.emplace_back(work);
        std::unique_lock lock(mutex);
        while (asksEnded < asks.size() && entriesIdentified < found.size() && !(cancel && cancel->requested()))
            changed.wait_for(lock, kCancelCheck);
        lock.unlock();
        for (CancelFlag& flag : stop)
            flag.request();
    } // the workers join here, each within kCancelCheck of its flag

    for (Found& f : found) {
        if (f.hislipPort != 0)
            f.resource = hislipOf(f);
        else if (f.methods & Mdns)
            f.resource = link::Resource{link::Resource::Socket, {f.address, f.port}, {}};
        else
            f.resource = link::Resource{link::Resource::Instr, {f.address, portmapperPort}};
    }
    // In order, so that the answer that counts first wins where several came.
    for (const Ask& a : asks)
        if (a.identity && !found[a.entry].identity) {
            found[a.entry].identity = a.identity;
            found[a.entry].resource = a.at;
        }
    return !(cancel && cancel->requested());
}

} // namespace vorn::discovery
