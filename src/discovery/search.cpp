#include "discovery/search.h"

#include "core/diag.h"
#include "core/link/vxi11/oncrpc.h"
#include "discovery/answers.h"
#include "discovery/datagram.h"
#include "discovery/dns.h"
#include "discovery/probes.h"

#include <algorithm>
#include <random>

namespace vorn::discovery {
namespace {

using Clock = std::chrono::steady_clock;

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
        diag::say("search: mDNS port 5353 is not to be shared here: only answers sent to the query's own port count");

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
    if (!identify(findings.found, start + limit, cancel))
        return {Failure::Cancelled, std::move(findings)};
    return findings;
}

} // namespace vorn::discovery
