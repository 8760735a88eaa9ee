#include "support/scope_simulator.h"

#include "support/scope_commands.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vorn::test {
namespace {

// The longest an idle loop waits before it looks at stop_ and the reset generation again.
constexpr std::chrono::milliseconds kPoll{50};
// Client ends whose sockets stay open; a long-running simulator keeps no more.
constexpr std::size_t kOpenEnds = 64;
// Ports the system picks on 127.0.0.1 until one is also free on ::1.
constexpr int kPortPicks = 8;

} // namespace

// The listeners must be complete before the thread starts, because acceptLoop() reads them without
// the lock. A throw from listen() also leaves no thread behind to join.
ScopeSimulator::ScopeSimulator(std::uint16_t port, ScopeBehaviour behaviour) : behaviour_(std::move(behaviour))
{
    listen(port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

ScopeSimulator::ScopeSimulator(const std::string& ipv4Address, std::uint16_t port, ScopeBehaviour behaviour)
    : behaviour_(std::move(behaviour))
{
    const sock::Handle listener = sock::listenIpv4(ipv4Address, port, port_);
    if (listener == sock::kNoSocket)
        throw std::runtime_error("cannot listen on " + ipv4Address + " at port " + std::to_string(port));
    listeners_ = {listener};
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void ScopeSimulator::listen(std::uint16_t port)
{
    std::uint16_t any = 0;
    // A trial bind to a free port on ::1 tells a system without IPv6 from one where only the
    // wanted port is taken.
    const sock::Handle probe = sock::bindLoopback(0, false, any, sock::Loopback::V6);
    const bool haveIpv6 = probe != sock::kNoSocket;
    if (haveIpv6)
        sock::closeSocket(probe);
    // Only a port picked by the system is worth another try; a fixed one would fail the same way
    // again.
    for (int pick = 0; pick < (port == 0 ? kPortPicks : 1); ++pick) {
        const sock::Handle v4 = sock::bindLoopback(port, true, port_);
        if (v4 == sock::kNoSocket)
            break;
        std::uint16_t same = 0;
        const sock::Handle v6 = haveIpv6 ? sock::bindLoopback(port_, true, same, sock::Loopback::V6) : sock::kNoSocket;
        if (!haveIpv6 || v6 != sock::kNoSocket) {
            listeners_ = {v4};
            if (haveIpv6)
                listeners_.push_back(v6);
            return;
        }
        sock::closeSocket(v4); // the port is taken on ::1
    }
    throw std::runtime_error("cannot listen on 127.0.0.1" + std::string(haveIpv6 ? " and ::1" : "") + " at port "
                             + std::to_string(port));
}

ScopeSimulator::~ScopeSimulator()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    acceptor_.join();
    connections_.joinAll();
    for (const ClientClose& c : client_closes_)
        if (c.fd != sock::kNoSocket)
            sock::closeSocket(c.fd);
    for (const sock::Handle l : listeners_)
        sock::closeSocket(l);
}

void ScopeSimulator::setBehaviour(ScopeBehaviour behaviour)
{
    std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
}

void ScopeSimulator::releaseLf()
{
    {
        std::lock_guard lock(mutex_);
        lf_released_ = true;
    }
    changed_.notify_all();
}

std::string ScopeSimulator::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

std::size_t ScopeSimulator::timesReceived(std::string_view text) const
{
    const std::string all = received();
    std::size_t n = 0;
    // Advancing by one counts overlapping matches too: "aa" occurs twice in "aaa".
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++n;
    return n;
}

std::vector<std::chrono::steady_clock::time_point> ScopeSimulator::screenQueries() const
{
    std::lock_guard lock(mutex_);
    return screen_queries_;
}

std::size_t ScopeSimulator::repliesSent() const
{
    std::lock_guard lock(mutex_);
    return replies_sent_;
}

std::vector<bool> ScopeSimulator::clientCloses() const
{
    std::lock_guard lock(mutex_);
    std::vector<bool> orderly;
    for (ClientClose& c : client_closes_) {
        settle(c);
        orderly.push_back(c.orderly);
    }
    return orderly;
}

// The caller holds mutex_. Clearing the handle marks the socket as closed, so the verdict stays
// false and nobody closes it a second time.
void ScopeSimulator::settle(ClientClose& c)
{
    if (c.fd != sock::kNoSocket && !sock::endedInOrder(c.fd)) {
        sock::closeSocket(std::exchange(c.fd, sock::kNoSocket));
        c.orderly = false;
    }
}

std::size_t ScopeSimulator::accepted() const
{
    std::lock_guard lock(mutex_);
    return accepted_;
}

// The predicate runs with mutex_ held, so it may read the guarded members but must not call the
// locking getters. The result is false when the limit passes first.
template <typename Pred>
bool ScopeSimulator::waitFor(std::chrono::milliseconds limit, Pred pred) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, pred);
}

bool ScopeSimulator::waitReceived(std::size_t bytes, std::chrono::milliseconds limit) const
{
    return waitFor(limit, [&] { return received_.size() >= bytes; });
}

bool ScopeSimulator::waitRepliesSent(std::size_t count, std::chrono::milliseconds limit) const
{
    return waitFor(limit, [&] { return replies_sent_ >= count; });
}

bool ScopeSimulator::waitClientCloses(std::size_t count, std::chrono::milliseconds limit) const
{
    return waitFor(limit, [&] { return client_closes_.size() >= count; });
}

// True after the full pause, false on a stop. Other notifications on changed_ do not shorten it.
bool ScopeSimulator::sleepUnlessStopped(std::chrono::milliseconds d)
{
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, d, [this] { return stop_; });
}

// False when the simulator stops first.
bool ScopeSimulator::waitForLfRelease()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || lf_released_; });
    // One release frees one held LF. A release that came early stays set until the next held LF
    // uses it up.
    lf_released_ = false;
    return !stop_;
}

void ScopeSimulator::resetConnections()
{
    std::unique_lock lock(mutex_);
    // Connections accepted from here on carry the new number and survive; older ones see the
    // difference in serve() and abort. The multiset is ordered, so its first element is the
    // oldest: with {0, 0, 1} and a new generation of 2, the wait lasts until all three are gone.
    const int generation = ++reset_generation_;
    changed_.wait(lock, [&] { return stop_ || live_generations_.empty() || *live_generations_.begin() >= generation; });
}

void ScopeSimulator::acceptLoop()
{
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
        }
        const sock::Handle listener = sock::firstReadable(listeners_, kPoll);
        if (listener == sock::kNoSocket)
            continue;
        // Its sends wake up regularly (sock::kSendWait), so that a client that never reads
        // cannot hold the stop.
        const sock::Handle fd = sock::acceptClient(listener);
        if (fd == sock::kNoSocket)
            continue;
        std::lock_guard lock(mutex_);
        ++accepted_;
        const int generation = reset_generation_;
        live_generations_.insert(generation);
        connections_.start([this, fd, generation] { serve(fd, generation); });
    }
}

void ScopeSimulator::serve(sock::Handle fd, int generation)
{
    std::string pending;
    char buf[65536];
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                break;
            if (reset_generation_ != generation) {
                // Only prepares the reset; the close after the loop sends it.
                sock::abortOnClose(fd);
                break;
            }
        }
        if (!sock::waitReadable(fd, kPoll))
            continue;
        const std::ptrdiff_t n = sock::receive(fd, buf, sizeof buf);
        if (n == sock::kNothingYet)
            continue;
        if (n <= 0) {
            std::lock_guard lock(mutex_);
            if (n == 0 && client_closes_.size() >= kOpenEnds) {
                // Looks at the entry 64 places back: index 0 when 64 ends are recorded, 36 when
                // there are 100. Its verdict is brought up to date before the socket that could
                // still show a reset is given up.
                ClientClose& oldest = client_closes_[client_closes_.size() - kOpenEnds];
                settle(oldest);
                if (oldest.fd != sock::kNoSocket)
                    sock::closeSocket(std::exchange(oldest.fd, sock::kNoSocket));
            }
            // On an orderly end the socket passes to client_closes_, and the emptied fd keeps the
            // code after the loop from closing it. After a failure fd stays here and is closed
            // there.
            client_closes_.push_back({n == 0 ? std::exchange(fd, sock::kNoSocket) : sock::kNoSocket, n == 0});
            changed_.notify_all();
            break;
        }
        ScopeBehaviour b;
        {
            std::lock_guard lock(mutex_);
            received_.append(buf, static_cast<std::size_t>(n));
            // A copy, so that replies run without the lock and setBehaviour() cannot change one
            // halfway. The lines completed by this receive share it.
            b = behaviour_;
        }
        changed_.notify_all();
        pending.append(buf, static_cast<std::size_t>(n));
        bool open = true;
        // One pass over what arrived: block data holds many LF bytes.
        std::size_t start = 0;
        // Text after the last LF waits for the next receive: "*IDN?\n:disp" answers the first line
        // and keeps ":disp".
        for (auto lf = pending.find('\n'); open && lf != std::string::npos; lf = pending.find('\n', start)) {
            open = answer(fd, std::string_view(pending).substr(start, lf - start), b);
            start = lf + 1;
        }
        pending.erase(0, start);
        if (!open)
            break;
    }
    if (fd != sock::kNoSocket)
        sock::closeSocket(fd);
    {
        std::lock_guard lock(mutex_);
        // Comes after the close, so that resetConnections() returns only once the resets are out.
        // Erasing by iterator removes one entry; erasing by value would drop the other connections
        // of this generation as well.
        live_generations_.erase(live_generations_.find(generation));
    }
    changed_.notify_all();
}

bool ScopeSimulator::answer(sock::Handle fd, std::string_view line, const ScopeBehaviour& b)
{
    ScopeBehaviour sendWith = b;
    if (asksScreen(line, b)) {
        std::lock_guard lock(mutex_);
        screen_queries_.push_back(std::chrono::steady_clock::now());
        // closeOnScreen picks among the screen's replies, which `reply` replaces.
        if (b.closeOnScreen != 0 && b.closeOnScreen != screen_queries_.size() && !b.reply)
            sendWith.closeAfter.reset();
    }
    const std::optional<ScopeReply> reply = scopeReply(line, b);
    return !reply || sendReply(fd, {reply->head, reply->body, reply->tail}, sendWith);
}

// Sends the pieces (and the trailing bytes) as one stream cut into chunks, each chunk
// in a single send; false once the connection should end.
bool ScopeSimulator::sendReply(sock::Handle fd, const std::vector<std::string_view>& pieces, const ScopeBehaviour& b)
{
    std::vector<std::string_view> stream = pieces;
    stream.push_back(b.trailing);
    std::size_t total = 0;
    for (auto piece : stream)
        total += piece.size();
    const bool lfApart = b.holdLf && pieces.size() > 1 && pieces.back() == "\n";
    const std::size_t lfAt = lfApart ? total - 1 - b.trailing.size() : total;
    const std::size_t limit = b.closeAfter ? std::min(*b.closeAfter, total) : total;
    const auto stopped = [this] {
        std::lock_guard lock(mutex_);
        return stop_;
    };

    std::size_t sent = 0;
    while (sent < limit) {
        std::size_t end = std::min(lfAt > sent ? lfAt : total, limit);
        if (b.chunkSize > 0)
            end = std::min(end, sent + b.chunkSize);
        if (sent > 0 && sent == lfAt && !waitForLfRelease())
            return false;
        if (sent > 0 && sent != lfAt && b.pause.count() > 0 && !sleepUnlessStopped(b.pause))
            return false;
        if (!sendAll(fd, streamSlice(stream, sent, end - sent), stopped))
            return false;
        sent = end;
    }
    if (b.closeAfter && *b.closeAfter <= total)
        return false;
    {
        std::lock_guard lock(mutex_);
        ++replies_sent_;
    }
    changed_.notify_all();
    return true;
}

std::vector<std::string_view> streamSlice(std::span<const std::string_view> stream, std::size_t offset,
                                          std::size_t length)
{
    std::vector<std::string_view> slices;
    for (auto piece : stream) {
        if (length == 0)
            break;
        if (offset >= piece.size()) {
            offset -= piece.size();
            continue;
        }
        const std::size_t n = std::min(piece.size() - offset, length);
        slices.push_back(piece.substr(offset, n));
        length -= n;
        offset = 0;
    }
    return slices;
}

bool sendAll(sock::Handle fd, std::span<const std::string_view> stream, const std::function<bool()>& stopped)
{
    std::size_t length = 0;
    for (auto piece : stream)
        length += piece.size();
    for (std::size_t sent = 0; sent < length;) {
        const std::ptrdiff_t n = sock::sendSome(fd, streamSlice(stream, sent, length - sent));
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n < 0 || stopped())
            return false;
    }
    return true;
}

void ConnectionThreads::start(std::function<void()> serve)
{
    std::lock_guard lock(mutex_);
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (std::find(finished_.begin(), finished_.end(), it->get_id()) == finished_.end()) {
            ++it;
            continue;
        }
        it->join(); // it only has to return
        it = threads_.erase(it);
    }
    finished_.clear();
    threads_.emplace_back([this, serve = std::move(serve)] {
        serve();
        std::lock_guard done(mutex_);
        finished_.push_back(std::this_thread::get_id());
    });
}

void ConnectionThreads::joinAll()
{
    std::vector<std::thread> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(threads_);
    }
    for (auto& t : all)
        t.join();
}

} // namespace vorn::test
