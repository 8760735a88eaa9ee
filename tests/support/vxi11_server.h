#pragma once
// The simulated oscilloscope over VXI-11: a real TCP server speaking ONC RPC (record
// marking, XDR) for the VXI-11 core channel (program 395183, version 1), with the
// portmapper's GETPORT (program 100000, version 2) on the same port, so that loopback tests
// need no port 111.
//
// Core calls: create_link (any device "instN", letter case aside; others get error 3),
// device_write, device_read, device_clear and destroy_link. A link may lock the device at
// create_link; calls of other links then wait for the lock as their flags and lock_timeout
// say, or get error 11. There is no abort channel (abortPort 0). A device_write's data
// gathers on its link up to a write with the END flag; that message, less one closing LF,
// is answered as ScopeSimulator answers a line over TCP (scopeReply), whatever LFs it holds
// (block data may), and the answer queues on the link. A device_read takes from the first
// answer at most requestSize bytes (and readPiece), reason END with an answer's last byte
// and REQCNT (or shortReason) before it; with nothing queued it waits for io_timeout, then
// gives error 15. Links live until destroy_link or the
// end of the connection that made them. A record of over 16 MiB + 1 KiB ends its connection.
// Every connection is served on its own thread; the destructor stops and joins them all
// within about 100 ms, also while a client never reads. POSIX and Windows (sim_socket.h).

#include "support/scope_simulator.h"
#include "support/sim_socket.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn::test {

struct Vxi11Behaviour {
    std::uint32_t maxRecvSize = 1 << 20;   // create_link's; a longer device_write gets error 5
    std::size_t fragment = 0;              // bytes per record-marking fragment of every reply; 0: one
    std::size_t readPiece = 0;             // most data bytes per device_read reply; 0: requestSize alone
    std::optional<std::size_t> closeAfter; // close a connection once it has sent this many bytes of
                                           // device_read reply records (their marks included)
    std::int32_t createError = 0;          // create_link answers this error (and no link)
    bool silent = false;                   // holds every device_read unanswered till its connection or the server ends
    bool registered = true;                // GETPORT names this port for VXI-11; false: 0
    std::chrono::milliseconds pause{0};    // before each device_read reply
    std::uint32_t shortReason = 1;         // the reason of a device_read reply short of an answer's end (REQCNT)
    std::int32_t readError = 0;            // device_read answers this error (and no data)
    bool takesNothing = false;             // device_write answers "0 bytes taken" and keeps none
    bool readsEmpty = false;               // device_read answers at once, no data and no reason bit
};

class Vxi11Server {
public:
    // Listens on 127.0.0.1 at a free port; throws std::runtime_error when it cannot.
    explicit Vxi11Server(Vxi11Behaviour behaviour = {}, ScopeBehaviour scope = {});
    // Listens on the IPv4 address in dotted form ("0.0.0.0": every address) at port (0: a
    // free one); throws std::runtime_error when it cannot, also for text that is no address.
    Vxi11Server(const std::string& ipv4Address, std::uint16_t port, Vxi11Behaviour behaviour = {},
                ScopeBehaviour scope = {});
    ~Vxi11Server();
    Vxi11Server(const Vxi11Server&) = delete;
    Vxi11Server& operator=(const Vxi11Server&) = delete;

    std::uint16_t port() const { return port_; }

    // Applies to calls that start after it; answers already queued stay as they are.
    void setBehaviour(Vxi11Behaviour behaviour);

    // The data of every accepted device_write, all links, in order.
    std::string received() const;
    // The messages of every link, in order: the data of its device_writes up to one with END.
    std::vector<std::string> messages() const;
    // The device names create_link was asked for, in order, also those refused.
    std::vector<std::string> devicesAsked() const;
    // By destroy_link; links that end with their connection are not counted.
    std::size_t linksDestroyed() const;
    // The most data one device_write carried, also one refused for its size.
    std::size_t largestWrite() const;
    // Of the last device_write or device_read.
    std::chrono::milliseconds lastIoTimeout() const;
    std::chrono::milliseconds lastLockTimeout() const;
    // Until exactly `count` connections are open.
    bool waitConnectionsOpen(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    struct Connection;
    // One answer as it waits on a link; its body may view the behaviour it came from.
    struct Answer {
        std::shared_ptr<const ScopeBehaviour> from;
        ScopeReply reply;
    };
    struct Link {
        std::size_t connection = 0;
        std::string message; // device_write data short of its END
        std::deque<std::shared_ptr<const Answer>> answers;
        std::size_t taken = 0; // of the first answer, by earlier device_reads
    };
    enum class Wait { Ready, TimedOut, Ended };

    void acceptLoop();
    void serve(sock::Handle fd, std::size_t id);
    bool receiveSome(Connection& c);
    bool fill(Connection& c, std::size_t bytes);
    bool readRecord(Connection& c, std::string& record);
    bool stillOpen(Connection& c);
    template <typename Pred>
    Wait hold(Connection& c, std::optional<std::chrono::milliseconds> limit, Pred ready);
    bool call(Connection& c, std::string_view record);
    bool portmapper(Connection& c, std::uint32_t xid, std::uint32_t procedure, std::string_view args);
    bool core(Connection& c, std::uint32_t xid, std::uint32_t procedure, std::string_view args);
    bool createLink(Connection& c, std::uint32_t xid, std::string_view args);
    bool deviceWrite(Connection& c, std::uint32_t xid, std::string_view args);
    bool deviceRead(Connection& c, std::uint32_t xid, std::string_view args);
    bool deviceClear(Connection& c, std::uint32_t xid, std::string_view args);
    bool destroyLink(Connection& c, std::uint32_t xid, std::string_view args);
    // 0 once the link may act, else the error to answer; `open` turns false when the
    // connection ends meanwhile.
    std::int32_t awaitLock(Connection& c, std::int32_t lid, bool waitLock, std::uint32_t lockTimeout, bool& open);
    void queueAnswer(Link& link, std::string_view message);
    bool send(Connection& c, const std::vector<std::string_view>& payload, bool readReply);
    bool stopped() const;
    template <typename Pred>
    bool waitFor(std::chrono::milliseconds limit, Pred pred) const;

    sock::Handle listener_ = sock::kNoSocket;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    Vxi11Behaviour behaviour_;
    std::shared_ptr<const ScopeBehaviour> scope_;
    std::map<std::int32_t, Link> links_;
    std::int32_t next_lid_ = 1;
    std::optional<std::int32_t> locked_by_;
    std::string received_;
    std::vector<std::string> messages_;
    std::vector<std::string> devices_asked_;
    std::size_t links_destroyed_ = 0;
    std::size_t largest_write_ = 0;
    std::chrono::milliseconds last_io_timeout_{0};
    std::chrono::milliseconds last_lock_timeout_{0};
    std::size_t accepted_ = 0;
    std::size_t open_ = 0;
    ConnectionThreads connections_;
    std::thread acceptor_;
};

} // namespace vorn::test
