#include "discovery/search.h"

#include "core/link/connection.h"
#include "core/link/factory.h"
#include "core/diag.h"
#include "discovery/answers.h"
#include "discovery/datagram.h"
#include "discovery/dns.h"
#include "core/link/vxi11/oncrpc.h"
#include "core/instrument/identity.h"
#include "core/link/identify.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

namespace vorn::discovery {
namespace {

using Clock = std::chrono::steady_clock;

// Probes at a time; a network with more instruments than this is asked in turns.
constexpr std::size_t kMaxProbes = 32;
// Follow-up queries per search, each on every interface, and questions per query: 16 of
// them keep a query within one Ethernet frame.
constexpr std::size_t kMaxFollowUps = 4;
constexpr std::size_t kMaxQuestions = 16;

class Sender {
public:
    Sender(UdpSocket& socket, const std::vector<Interface>& interfaces, std::uint16_t firstId)
        : socket_(socket),
          interfaces_(interfaces),
          id_(firstId)
    {
    }

    void portmapperCall(const std::string& call)
    {
        for (const Interface& i : interfaces_)
            count(socket_.sendTo(i.broadcast, link::vxi11::rpc::kPortmapperPort, call));
    }
    void mdnsQuery(const std::vector<dns::Question>& questions)
    {
        const std::string query = dns::query(questions, id_++);
        if (query.empty())
            return;
        for (const Interface& i : interfaces_)
            count(socket_.sendMulticast(i, query));
    }
    std::size_t sent() const { return sent_; }

private:
    void count(bool ok) { sent_ += ok ? 1 : 0; }
    UdpSocket& socket_;
    const std::vector<Interface>& interfaces_;
    std::uint16_t id_;
    std::size_t sent_ = 0;
};

// Until `until`, reads every answer into `answers`, asking once more for what an answer
// left out. False when cancelled.
bool gather(UdpSocket& queries, std::optional<UdpSocket>& listener, Sender& send, std::uint32_t xid,
            Answers& answers, Clock::time_point until, const CancelFlag* cancel, std::size_t& received)
{
    std::vector<UdpSocket*> sockets{&queries};
    if (listener)
        sockets.push_back(&*listener);
    std::size_t followUps = 0;
    for (;;) {
        if (cancel && cancel->requested())
            return false;
        const auto left = timeLeft(until);
        if (left.count() == 0)
            return true;
        const auto got = UdpSocket::receiveAny(sockets, std::min(left, kCancelCheck));
        if (!got)
            continue;
        ++received;
        const Datagram& d = got->second;
        if (got->first == 0 && d.port == link::vxi11::rpc::kPortmapperPort) {
            if (link::vxi11::rpc::readGetPortReply(d.bytes, xid))
                answers.vxi11(d.from);
            continue;
        }
        if (d.port != kMdnsPort)
            continue;
        if (const auto message = dns::readMessage(d.bytes)) {
            answers.mdns(*message, d.from);
            if (followUps < kMaxFollowUps)
                if (const auto questions = answers.missing(kMaxQuestions); !questions.empty()) {
                    send.mdnsQuery(questions);
                    ++followUps;
                }
        }
    }
}

// The identity a link gives within the time left, or nullopt.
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

// "*IDN?" to every entry at once, on its raw port and, if it answered the portmapper
// broadcast, over VXI-11 beside it, each within the time left. The raw socket's answer
// counts first; entries that answer neither keep no identity.
void probe(std::vector<Found>& found, Clock::time_point until, const CancelFlag* cancel)
{
    struct Ask {
        std::size_t entry;
        link::Resource at;
        std::optional<instrument::Identity> identity;
    };
    std::vector<Ask> asks;
    for (std::size_t i = 0; i < found.size(); ++i) {
        asks.push_back({i, {link::Resource::Socket, {found[i].address, found[i].port}, {}}, std::nullopt});
        if (found[i].methods & Vxi11)
            asks.push_back({i, {link::Resource::Instr, {found[i].address, link::vxi11::rpc::kPortmapperPort}}, std::nullopt});
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < asks.size();) {
            const auto left = timeLeft(until);
            asks[i].identity = askOver(link::linkOf(asks[i].at, {left, left, left}), cancel);
        }
    };
    {
        // The probes keep their own limits and watch the search's cancel; the workers join here.
        std::vector<std::jthread> workers;
        for (std::size_t n = 0; n < std::min(asks.size(), kMaxProbes); ++n)
            workers.emplace_back(work);
    }
    for (Found& f : found) {
        const bool announced = f.methods & Mdns;
        f.resource = link::resourceText(
            announced ? link::Resource{link::Resource::Socket, {f.address, f.port}, {}}
                      : link::Resource{link::Resource::Instr, {f.address, link::vxi11::rpc::kPortmapperPort}});
    }
    // In order, so that the raw socket's answer (asked first) wins.
    for (const Ask& a : asks)
        if (a.identity && !found[a.entry].identity) {
            found[a.entry].identity = a.identity;
            found[a.entry].resource = link::resourceText(a.at);
        }
}

} // namespace

std::string methodsText(unsigned methods)
{
    std::string text;
    if (methods & Vxi11)
        text = "VXI-11";
    if (methods & Mdns)
        text += text.empty() ? "mDNS" : "+mDNS";
    return text;
}

Result<Findings> search(std::chrono::milliseconds limit, const CancelFlag* cancel)
{
    const auto start = Clock::now();
    Findings findings;
    const std::vector<Interface> interfaces = broadcastInterfaces();
    findings.interfaces = interfaces.size();
    if (interfaces.empty())
        return findings;
    std::string why;
    std::optional<UdpSocket> queries = UdpSocket::forQueries(why);
    if (!queries)
        return {Failure::Failed, std::move(findings), why};
    std::optional<UdpSocket> listener = UdpSocket::mdnsListener(interfaces);
    if (!listener)
        diag::say("mDNS port 5353 is not to be shared here: only answers sent to the query's own port count");

    // Fresh ids for every search: a responder drops a query that repeats the one before.
    std::random_device random;
    const auto xid = static_cast<std::uint32_t>(random());
    Sender send(*queries, interfaces, static_cast<std::uint16_t>(random()));
    send.portmapperCall(link::vxi11::rpc::getPortCall(xid));
    std::vector<dns::Question> browse;
    for (const dns::Name& type : serviceTypes())
        browse.push_back({type, dns::kTypePtr});
    send.mdnsQuery(browse);

    // Half the limit for the answers, the other half for the probes: an instrument on the
    // local network answers a query or a connect within milliseconds.
    Answers answers;
    const bool whole = gather(*queries, listener, send, xid, answers, start + limit / 2, cancel,
                             findings.packetsReceived);
    findings.packetsSent = send.sent();
    if (!whole)
        return {Failure::Cancelled, std::move(findings)};
    findings.found = answers.entries();
    probe(findings.found, start + limit, cancel);
    if (cancel && cancel->requested())
        return {Failure::Cancelled, std::move(findings)};
    return findings;
}

} // namespace vorn::discovery
