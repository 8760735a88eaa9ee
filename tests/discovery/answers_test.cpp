// Merging the search's answers: one entry per address, the raw port from the right
// service, and the follow-up questions for what an answer left out.

#include "discovery/answers.h"

#include <gtest/gtest.h>

namespace vorn::discovery {
namespace {

// Two addresses, so that a test with one in the A record and the other as the sender can tell
// which of them the entry took.
const vorn::link::net::Octets kScope{10, 0, 0, 5};
const vorn::link::net::Octets kOther{10, 0, 0, 9};
const dns::Name kScpiRaw{"_scpi-raw", "_tcp", "local"};
const dns::Name kLxi{"_lxi", "_tcp", "local"};
// A name is a list of labels, and the first one here holds a dot and spaces. Joining the labels
// and splitting them again at the dots would break it.
const dns::Name kInstance{"Bench scope.rack 2", "_scpi-raw", "_tcp", "local"};
const dns::Name kHost{"scope-5", "local"};

// Common part of the three builders below. The TTL is not zero because in mDNS a zero announces
// that the record is going away.
dns::Record record(const dns::Name& owner, std::uint16_t type)
{
    dns::Record r;
    r.name = owner;
    r.type = type;
    r.ttl = 120;
    return r;
}
// First link of the chain the tests build: a PTR leads from service type to instance, an SRV from
// instance to host and port, an A from host to address.
dns::Record ptr(const dns::Name& type, const dns::Name& instance)
{
    dns::Record r = record(type, dns::kTypePtr);
    r.target = instance;
    return r;
}
dns::Record srv(const dns::Name& instance, const dns::Name& host, std::uint16_t port)
{
    dns::Record r = record(instance, dns::kTypeSrv);
    r.target = host;
    r.port = port;
    return r;
}
dns::Record a(const dns::Name& host, const vorn::link::net::Octets& address)
{
    dns::Record r = record(host, dns::kTypeA);
    r.address = address;
    return r;
}
// The true marks the message as a response; the tests that need a query build the message by hand
// with false.
dns::Message response(std::vector<dns::Record> records) { return {0, true, std::move(records)}; }

TEST(Answers, OneEntryPerAddressWhateverFoundIt)
{
    Answers answers;
    answers.vxi11(kScope);
    answers.vxi11(kScope); // two interfaces, one instrument
    answers.mdns(response({ptr(kScpiRaw, kInstance), srv(kInstance, kHost, 5555), a(kHost, kScope)}), kOther);
    const dns::Name lxi{"Bench scope", "_lxi", "_tcp", "local"};
    // Carries no A record. The host is already known at kScope and the sender is kScope as well,
    // so either way this must join the existing entry. It comes last with port 80, which must not
    // replace 5555.
    answers.mdns(response({ptr(kLxi, lxi), srv(lxi, kHost, 80)}), kScope);

    const std::vector<Found> found = answers.entries();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, kScope); // the A record's, not the sender's
    EXPECT_EQ(found[0].port, 5555);      // the raw port, not the web server's
    // The methods are bits, and each way of finding the address adds its own.
    EXPECT_EQ(found[0].methods, Vxi11 | Mdns);
    // The name comes from the raw service's instance, dot included, not from the LXI one that
    // arrived later.
    EXPECT_EQ(found[0].instance, "Bench scope.rack 2");
    // Answers alone give no identity, so the field stays empty here.
    EXPECT_FALSE(found[0].identity);
}

TEST(Answers, PortIsTheScpiRawServicesElse5025)
{
    struct Case {
        const char* name;
        dns::Name type;
        std::uint16_t srvPort;
        std::uint16_t expected;
    } cases[] = {
        {"scpi-raw", kScpiRaw, 5555, 5555},
        {"lxi web server", kLxi, 80, 5025},
        {"vxi-11 portmapper", {"_vxi-11", "_tcp", "local"}, 111, 5025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dns::Name instance = c.type;
        instance.insert(instance.begin(), "scope");
        Answers answers;
        answers.mdns(response({ptr(c.type, instance), srv(instance, kHost, c.srvPort), a(kHost, kScope)}), kScope);
        const auto found = answers.entries();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].port, c.expected);
        EXPECT_EQ(found[0].methods, Mdns);
        EXPECT_EQ(found[0].hislipPort, 0) << "only _hislip._tcp names a HiSLIP server";
    }
}

// A HiSLIP server announced beside the raw port, or alone: its SRV port is kept apart from
// the raw port's, which stays the _scpi-raw one or 5025; the first of each counts.
TEST(Answers, AHislipServiceGivesItsOwnPort)
{
    const dns::Name hislip{"_hislip", "_tcp", "local"};
    const dns::Name instance{"Bench scope", "_hislip", "_tcp", "local"};
    const dns::Name second{"Bench scope 2", "_hislip", "_tcp", "local"};
    const struct {
        const char* what;
        std::vector<dns::Record> records;
        std::uint16_t raw;
        std::uint16_t hislip;
    } cases[] = {
        {"alone", {ptr(hislip, instance), srv(instance, kHost, 4880), a(kHost, kScope)}, 5025, 4880},
        {"beside the raw port",
         {ptr(kScpiRaw, kInstance), srv(kInstance, kHost, 5555), ptr(hislip, instance), srv(instance, kHost, 4881),
          a(kHost, kScope)},
         5555,
         4881},
        {"twice", {ptr(hislip, instance), srv(instance, kHost, 4880), ptr(hislip, second), srv(second, kHost, 4999),
          a(kHost, kScope)}, 5025, 4880},
        {"without its SRV yet", {ptr(hislip, instance)}, 5025, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answers answers;
        answers.mdns(response(c.records), kScope);
        const auto found = answers.entries();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].address, kScope);
        EXPECT_EQ(found[0].port, c.raw);
        EXPECT_EQ(found[0].hislipPort, c.hislip);
        EXPECT_EQ(found[0].methods, Mdns);
    }
    EXPECT_TRUE(dns::sameName(serviceTypes().at(kHislipService), hislip)) << "the search asks for _hislip._tcp";
}

// The questions go in two steps, because the host to ask an address for is known only once the SRV
// has arrived. missing() remembers what it handed out, so a repeated call returns nothing until a
// new answer opens a new gap.
TEST(Answers, AsksOnceForTheSrvThenTheAddress)
{
    Answers answers;
    answers.mdns(response({ptr(kScpiRaw, kInstance)}), kOther);
    auto asked = answers.missing(16);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(dns::sameName(asked[0].name, kInstance));
    EXPECT_EQ(asked[0].type, dns::kTypeSrv);
    EXPECT_TRUE(answers.missing(16).empty()); // not twice

    answers.mdns(response({srv(kInstance, kHost, 5555)}), kOther);
    asked = answers.missing(16);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(dns::sameName(asked[0].name, kHost));
    EXPECT_EQ(asked[0].type, dns::kTypeA);
    EXPECT_TRUE(answers.missing(16).empty());

    // No address record ever came: the sender stands for the instance.
    const auto found = answers.entries();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, kOther);
    EXPECT_EQ(found[0].port, 5555);
}

// Five PTRs without SRV records leave five questions open. With a limit of 2 the calls return 2,
// 2, 1 and then none: what exceeds the limit is kept for the next call, not dropped.
TEST(Answers, AsksAtMostSoManyAtOnceAndTheRestLater)
{
    Answers answers;
    dns::Message many{0, true, {}};
    for (int n = 0; n < 5; ++n) {
        dns::Name instance = kScpiRaw;
        // The number keeps the instances apart; equal names would count as one and leave a single
        // question.
        instance.insert(instance.begin(), "scope " + std::to_string(n));
        many.records.push_back(ptr(kScpiRaw, instance));
    }
    answers.mdns(many, kOther);
    EXPECT_EQ(answers.missing(2).size(), 2u);
    EXPECT_EQ(answers.missing(2).size(), 2u);
    EXPECT_EQ(answers.missing(2).size(), 1u);
    EXPECT_TRUE(answers.missing(2).empty());
}

// DNS names compare without regard to case. Both links are tested: the PTR's instance against the
// SRV's owner, and the SRV's host against the A record's owner.
TEST(Answers, NamesMatchWithoutCase)
{
    dns::Name shouted = kInstance;
    shouted[1] = "_SCPI-RAW";
    dns::Name host{"SCOPE-5", "LOCAL"};
    Answers answers;
    answers.mdns(response({ptr(kScpiRaw, kInstance), srv(shouted, host, 5555), a(kHost, kScope)}), kOther);
    // A link missed because of case would show up here as a question for a record that had already
    // come.
    EXPECT_TRUE(answers.missing(16).empty());
    const auto found = answers.entries();
    ASSERT_EQ(found.size(), 1u);
    // The sender was kOther, so this address can only have come through the A record.
    EXPECT_EQ(found[0].address, kScope);
    EXPECT_EQ(found[0].port, 5555);
}

// Each message must leave no entry and no question either, or follow-ups would be spent on
// machines that are no instruments. A PTR counts only in a response, under a type asked for, and
// with a target inside that same type.
TEST(Answers, IgnoresWhatNamesNoInstrument)
{
    const dns::Name printer{"_ipp", "_tcp", "local"};
    const dns::Name printerInstance{"printer", "_ipp", "_tcp", "local"};
    const dns::Name lxiInstance{"Bench scope", "_lxi", "_tcp", "local"};
    const struct {
        const char* what;
        dns::Message message;
    } cases[] = {
        {"a service of a type not asked for",
         response({ptr(printer, printerInstance), srv(printerInstance, kHost, 631), a(kHost, kOther)})},
        {"a PTR pointing into a type not asked for", response({ptr(kScpiRaw, printerInstance)})},
        // Both types are asked for; the target lies outside the type the PTR is filed under.
        {"a PTR pointing into another type", response({ptr(kScpiRaw, lxiInstance)})},
        {"a PTR pointing into another type, with its records",
         response({ptr(kLxi, kInstance), srv(kInstance, kHost, 5555), a(kHost, kScope)})},
        {"a query someone else sent, with the same records", {0, false, {ptr(kScpiRaw, kInstance)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each row, so nothing one message left behind can hide or cause a failure in
        // the next.
        Answers answers;
        answers.mdns(c.message, kOther);
        EXPECT_TRUE(answers.entries().empty());
        EXPECT_TRUE(answers.missing(16).empty());
    }
}

TEST(Answers, SortedByAddress)
{
    Answers answers;
    for (const vorn::link::net::Octets& at : {vorn::link::net::Octets{10, 0, 0, 20}, vorn::link::net::Octets{10, 0, 0, 3}, vorn::link::net::Octets{9, 255, 0, 1}})
        answers.vxi11(at);
    const auto found = answers.entries();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].address, (vorn::link::net::Octets{9, 255, 0, 1}));
    EXPECT_EQ(found[1].address, (vorn::link::net::Octets{10, 0, 0, 3}));
    EXPECT_EQ(found[2].address, (vorn::link::net::Octets{10, 0, 0, 20}));
}

} // namespace
} // namespace vorn::discovery
