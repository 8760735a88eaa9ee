#include "discovery/answers.h"

#include "core/instrument/instrument.h"
#include "core/text.h"

#include <algorithm>
#include <map>

namespace vorn::discovery {
namespace {

// However much a network announces, a search keeps this many of each kind.
constexpr std::size_t kMaxKept = 512;

template <typename T>
void keep(std::vector<T>& into, T value)
{
    if (into.size() < kMaxKept)
        into.push_back(std::move(value));
}

// The instance's service type: its name less the first label.
std::optional<std::size_t> serviceOfInstance(const dns::Name& instance)
{
    if (instance.size() < 2)
        return std::nullopt;
    const dns::Name type(instance.begin() + 1, instance.end());
    const auto& types = serviceTypes();
    for (std::size_t i = 0; i < types.size(); ++i)
        if (dns::sameName(type, types[i]))
            return i;
    return std::nullopt;
}

} // namespace

const std::vector<dns::Name>& serviceTypes()
{
    static const std::vector<dns::Name> types{
        {"_scpi-raw", "_tcp", "local"},
        {"_lxi", "_tcp", "local"},
        {"_vxi-11", "_tcp", "local"},
        {"_hislip", "_tcp", "local"}};
    return types;
}

void Answers::vxi11(const link::net::Octets& from)
{
    if (std::find(vxi11_.begin(), vxi11_.end(), from) == vxi11_.end())
        keep(vxi11_, from);
}

void Answers::mdns(const dns::Message& message, const link::net::Octets& from)
{
    if (!message.response)
        return;
    for (const dns::Record& r : message.records) {
        switch (r.type) {
        case dns::kTypePtr:
            // A PTR of a type we did not ask for, or pointing outside its type, names no instrument.
            if (const auto service = serviceOfInstance(r.target); service && dns::sameName(r.name, serviceTypes()[*service])
                && std::none_of(instances_.begin(), instances_.end(),
                                [&](const Instance& i) { return dns::sameName(i.name, r.target); }))
                keep(instances_, Instance{r.target, *service, from});
            break;
        case dns::kTypeSrv:
            if (!serviceOf(r.name))
                keep(services_, Service{r.name, r.target, r.port});
            break;
        case dns::kTypeA:
            if (!hostOf(r.name))
                keep(hosts_, Host{r.name, r.address});
            break;
        default:
            break;
        }
    }
}

std::vector<dns::Question> Answers::missing(std::size_t most)
{
    std::vector<dns::Question> questions;
    for (const Instance& i : instances_) {
        if (questions.size() == most)
            break;
        const Service* srv = serviceOf(i.name);
        dns::Question q = srv ? dns::Question{srv->host, dns::kTypeA} : dns::Question{i.name, dns::kTypeSrv};
        if ((srv && hostOf(srv->host)) || askedBefore(q))
            continue;
        asked_.push_back(q);
        questions.push_back(std::move(q));
    }
    return questions;
}

std::vector<Found> Answers::entries() const
{
    std::map<link::net::Octets, Found> merged;
    for (const link::net::Octets& at : vxi11_) {
        Found& f = merged[at];
        f.address = at;
        f.methods |= Vxi11;
    }
    for (const Instance& i : instances_) {
        const Service* srv = serviceOf(i.name);
        const Host* host = srv ? hostOf(srv->host) : nullptr;
        const link::net::Octets at = host ? host->address : i.from;
        Found& f = merged[at];
        f.address = at;
        f.methods |= Mdns;
        if (f.instance.empty())
            f.instance = text::validUtf8(i.name.front()); // a label is any bytes
        if (srv && i.service == 0 && f.port == 0)
            f.port = srv->port;
        if (srv && i.service == kHislipService && f.hislipPort == 0)
            f.hislipPort = srv->port;
    }
    std::vector<Found> found;
    for (auto& [at, f] : merged) {
        if (f.port == 0)
            f.port = instrument::kDefaultTcpPort;
        found.push_back(std::move(f));
    }
    return found;
}

const Answers::Service* Answers::serviceOf(const dns::Name& instance) const
{
    const auto it = std::find_if(services_.begin(), services_.end(),
                                 [&](const Service& s) { return dns::sameName(s.instance, instance); });
    return it == services_.end() ? nullptr : &*it;
}

const Answers::Host* Answers::hostOf(const dns::Name& host) const
{
    const auto it = std::find_if(hosts_.begin(), hosts_.end(), [&](const Host& h) { return dns::sameName(h.name, host); });
    return it == hosts_.end() ? nullptr : &*it;
}

bool Answers::askedBefore(const dns::Question& question) const
{
    return std::any_of(asked_.begin(), asked_.end(), [&](const dns::Question& q) {
        return q.type == question.type && dns::sameName(q.name, question.name);
    });
}

} // namespace vorn::discovery
