#pragma once
// A simulated oscilloscope: a real TCP server on 127.0.0.1 (and ::1), or on one IPv4 address,
// that answers SCPI lines the way the instruments do, with knobs for the faults the link must
// survive.
//
// Built-in answers: "*IDN?" gets identityLine() (or ScopeBehaviour::identity) and a LF;
// ":display:data?" (any letter case, also the short form ":DISP:DATA?", the leading colon
// optional) gets a definite-length block holding the screen BMP followed by a LF; with the
// argument "png" or "jpeg" the block holds a PNG or a JPEG instead. Lines
// without "?" get no answer. Every connection is served on its own thread; the destructor
// stops and joins them all within about 100 ms, also while a reply is paused or a client
// never reads.
// The same on POSIX and on Windows (Winsock), see sim_socket.h.

#include "support/scope_commands.h"
#include "support/scope_kinds.h"
#include "support/sim_socket.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn::test {

// 1920 x 1080, 24 bits per pixel, 6,220,854 bytes: a graticule, four traces and rows of
// text-like marks. Made once per process.
const std::string& scopeScreenBmp();
// The same screen as a PNG (made once per process), and a small JPEG picture: the replies
// of an instrument of another kind, to ":display:data? png" and ":display:data? jpeg".
const std::string& scopeScreenPng();
const std::string& scopeScreenJpeg();

struct ScopeBehaviour {
    std::size_t chunkSize = 0;             // bytes per send of a reply; 0: one send
    std::chrono::milliseconds pause{0};    // between two chunks
    bool sendLf = true;                    // the LF after a block
    bool holdLf = false;                   // a reply's closing LF goes in its own send, once released (releaseLf)
    std::optional<std::size_t> closeAfter; // close the connection after this many bytes of a reply
    std::size_t closeOnScreen = 0;         // with closeAfter: only for the reply to this screen query (from 1); 0: all
    std::string trailing;                  // sent right after a reply's last byte, same send
    bool silent = false;                   // read every line, answer none
    bool nameless = false;                 // "*IDN?" gets no answer; the other queries do
    std::optional<std::string> screenBody; // block data instead of the BMP ("" gives #10)
    std::optional<std::string> reply;      // raw bytes that answer every query (no block, no LF added)
    std::optional<std::string> identity;   // the "*IDN?" answer instead of identityLine()
    std::shared_ptr<KindInstrument> kind;  // an instrument of that kind answers instead
};

// The bytes [offset, offset + length) of the pieces taken as one stream, as views of them.
std::vector<std::string_view> streamSlice(std::span<const std::string_view> stream, std::size_t offset,
                                          std::size_t length);
// Sends the pieces, in order, on an accepted socket; false once the connection fails, or
// once stopped() says so while the peer takes nothing (asked every sock::kSendWait).
bool sendAll(sock::Handle fd, std::span<const std::string_view> stream, const std::function<bool()>& stopped);

// A thread per connection, each joined once it has finished, so that a server that serves
// for hours (vorn-scope-sim) does not keep a thread per connection it ever had.
class ConnectionThreads {
public:
    void start(std::function<void()> serve);
    // Waits for every thread; the caller has made them end.
    void joinAll();

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_; // of threads_, those whose serving has ended
};

class ScopeSimulator {
public:
    // Listens on 127.0.0.1:port (0 picks a free port) and on [::1] at the same port, or on
    // 127.0.0.1 alone where the system has no ::1; throws std::runtime_error when the port
    // cannot be bound.
    explicit ScopeSimulator(std::uint16_t port = 0, ScopeBehaviour behaviour = {});
    // Listens on the IPv4 address in dotted form alone ("0.0.0.0": every address), as an
    // instrument on a network does; throws std::runtime_error as above, also for text that
    // is no address.
    ScopeSimulator(const std::string& ipv4Address, std::uint16_t port, ScopeBehaviour behaviour = {});
    ~ScopeSimulator();
    ScopeSimulator(const ScopeSimulator&) = delete;
    ScopeSimulator& operator=(const ScopeSimulator&) = delete;

    std::uint16_t port() const { return port_; }
    bool listensOnIpv6() const { return listeners_.size() > 1; }
    static const std::string& screen() { return scopeScreenBmp(); }
    static std::string_view identityLine() { return "VORN,ScopeSim,SIM0001,1.0"; }

    // Applies to replies that start after the call.
    void setBehaviour(ScopeBehaviour behaviour);
    // Lets the LF that holdLf holds back go; one that is not held yet goes at once.
    void releaseLf();

    // Every byte received so far, all connections, in arrival order.
    std::string received() const;
    // How often `text` occurs in what was received (a query, say).
    std::size_t timesReceived(std::string_view text) const;
    bool waitReceived(std::size_t bytes, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // When each screen query was read, all connections, in order.
    std::vector<std::chrono::steady_clock::time_point> screenQueries() const;
    // Replies whose last byte has been handed to the kernel.
    std::size_t repliesSent() const;
    bool waitRepliesSent(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // How the clients ended their connections, in order: true for an orderly end (FIN),
    // false for a reset (a client that closed with unread data), also one that came
    // after the FIN up to this call (on Windows: as far as sock::endedInOrder can tell).
    // Connections the simulator closed itself are not listed.
    std::vector<bool> clientCloses() const;
    bool waitClientCloses(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    std::size_t accepted() const;
    // Aborts every open connection with a reset (RST), as an instrument that reboots;
    // returns once each has been sent its reset.
    void resetConnections();

private:
    void listen(std::uint16_t port);
    void acceptLoop();
    // generation: reset_generation_ when the connection was accepted.
    void serve(sock::Handle fd, int generation);
    bool answer(sock::Handle fd, std::string_view line, const ScopeBehaviour& b);
    bool sendReply(sock::Handle fd, const std::vector<std::string_view>& pieces, const ScopeBehaviour& b);
    bool sleepUnlessStopped(std::chrono::milliseconds d);
    bool waitForLfRelease();
    template <typename Pred>
    bool waitFor(std::chrono::milliseconds limit, Pred pred) const;

    std::vector<sock::Handle> listeners_; // 127.0.0.1, then ::1 where there is one; or the one address
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    int reset_generation_ = 0;
    std::multiset<int> live_generations_; // of the connections being served
    ScopeBehaviour behaviour_;
    std::string received_;
    std::size_t replies_sent_ = 0;
    std::vector<std::chrono::steady_clock::time_point> screen_queries_;
    bool lf_released_ = false;
    std::size_t accepted_ = 0;
    // A client's end. After a FIN the socket stays open, so that a reset that follows
    // still shows, until many later ends have come; then, or once a reset has shown, only
    // the verdict is kept.
    struct ClientClose {
        sock::Handle fd = sock::kNoSocket;
        bool orderly = false;
    };
    // Turns a reset that has shown since the end was read into the verdict.
    static void settle(ClientClose& c);
    // Mutable: asking settles what it finds, so that no answer depends on the system
    // reporting a reset more than once.
    mutable std::vector<ClientClose> client_closes_;
    ConnectionThreads connections_;
    std::thread acceptor_;
};

} // namespace vorn::test
