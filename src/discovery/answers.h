#pragma once
// What the answers to a search say, merged: one entry per address, whatever found it and
// however many services it announced, and the mDNS records still missing for an instance
// (its SRV, its host's address) to ask for once more.

#include "discovery/dns.h"
#include "discovery/search.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::discovery {

// The service types searched for; the first carries the raw SCPI port in its SRV record,
// kHislipService the HiSLIP server's.
const std::vector<dns::Name>& serviceTypes();
inline constexpr std::size_t kHislipService = 3;

class Answers {
public:
    // A portmapper that knows the VXI-11 core program.
    void vxi11(const link::net::Octets& from);
    // The records of one mDNS response; `from` stands for the address of an instance whose
    // host's A record never comes.
    void mdns(const dns::Message& message, const link::net::Octets& from);
    // Up to `most` of the questions that would complete the instances known so far, each
    // asked only once.
    std::vector<dns::Question> missing(std::size_t most);
    // Sorted by address, identities not asked yet.
    std::vector<Found> entries() const;

private:
    struct Instance {
        dns::Name name;
        std::size_t service = 0; // in serviceTypes()
        link::net::Octets from{};
    };
    struct Service { // an SRV record
        dns::Name instance;
        dns::Name host;
        std::uint16_t port = 0;
    };
    struct Host { // an A record
        dns::Name name;
        link::net::Octets address{};
    };
    const Service* serviceOf(const dns::Name& instance) const;
    const Host* hostOf(const dns::Name& host) const;
    bool askedBefore(const dns::Question& question) const;

    std::vector<link::net::Octets> vxi11_;
    std::vector<Instance> instances_;
    std::vector<Service> services_;
    std::vector<Host> hosts_;
    std::vector<dns::Question> asked_;
};

} // namespace vorn::discovery
