#pragma once
// The simulated oscilloscope over HiSLIP (IVI-6.1, version 1.1): a real TCP server that
// takes a session's two connections, the synchronous channel (Initialize) and the
// asynchronous one (AsyncInitialize with the session id), on one port.
//
// Read from IVI-6.1: the message header and the summary of messages with their type codes,
// the buffer sizes (AsyncMaximumMessageSize), synchronized and overlapped mode with their
// MessageID rules, the Initialize, data, device clear and fatal error transactions, the
// Error and FatalError codes; and of version 2.0 the InitializeResponse control bits and
// AsyncInitializeResponse's for a secure connection.
//
// Every message is the 16-byte header ("HS", type, control code, a 32-bit parameter, a
// 64-bit payload length, all big-endian) and its payload. The Data and DataEnd payloads of
// a session gather up to a DataEnd; that program message, less one closing LF, is answered
// as ScopeSimulator answers a line over TCP (scopeReply), whatever LFs it holds, as Data...
// DataEnd carrying the DataEnd's MessageID, each message, header included, within the
// client's AsyncMaximumMessageSize. A message from the client longer than the server's own
// maximum (header included) gets Error 4 and is dropped, a program message with it.
// AsyncDeviceClear gets AsyncDeviceClearAcknowledge and drops what the session holds;
// Data up to the client's DeviceClearComplete is dropped too; DeviceClearComplete gets
// DeviceClearAcknowledge with the mode the client asked for. AsyncLock, AsyncLockInfo,
// AsyncStatusQuery and AsyncRemoteLocalControl get the plainest answers (locks always
// granted, a status byte of 0); Trigger is taken and ignored. Other types get Error 1 (or
// 3 for a vendor's), a header without "HS" FatalError 1, a message on a channel that is
// not initialized yet FatalError 3 (2 for Data before the asynchronous channel), and a
// FatalError ends its session: both connections close. Closing either channel ends the
// session too.
// Every connection is served on its own thread; the destructor stops and joins them all
// within about 100 ms, also while a client never reads. POSIX and Windows (sim_socket.h).

#include "support/scope_simulator.h"
#include "support/sim_socket.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn::test {

namespace hislip {

enum Type : std::uint8_t {
    Initialize = 0,
    InitializeResponse = 1,
    FatalError = 2,
    Error = 3,
    AsyncLock = 4,
    AsyncLockResponse = 5,
    Data = 6,
    DataEnd = 7,
    DeviceClearComplete = 8,
    DeviceClearAcknowledge = 9,
    AsyncRemoteLocalControl = 10,
    AsyncRemoteLocalResponse = 11,
    Trigger = 12,
    Interrupted = 13,
    AsyncInterrupted = 14,
    AsyncMaximumMessageSize = 15,
    AsyncMaximumMessageSizeResponse = 16,
    AsyncInitialize = 17,
    AsyncInitializeResponse = 18,
    AsyncDeviceClear = 19,
    AsyncServiceRequest = 20,
    AsyncStatusQuery = 21,
    AsyncStatusResponse = 22,
    AsyncDeviceClearAcknowledge = 23,
    AsyncLockInfo = 24,
    AsyncLockInfoResponse = 25,
};

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint16_t kVersion = 0x0101; // 1.1, what this server speaks
inline constexpr std::uint32_t kFirstMessageId = 0xffffff00;

// FatalError codes, and Error codes (non-fatal).
inline constexpr std::uint8_t kPoorlyFormedHeader = 1, kNoAsyncChannel = 2, kInvalidInitialization = 3;
inline constexpr std::uint8_t kSecureConnectionFailed = 5; // version 2.0
inline constexpr std::uint8_t kUnrecognizedType = 1, kUnrecognizedVendorMessage = 3, kMessageTooLarge = 4;

// InitializeResponse's control code: bit 0 the overlap preference; of version 2.0, bit 1
// encryption mandatory. AsyncInitializeResponse's bit 0 (2.0): secure connection supported.
inline constexpr std::uint8_t kPreferOverlap = 1, kEncryptionMandatory = 2, kSecureConnectionSupported = 1;

} // namespace hislip

struct HislipBehaviour {
    std::uint64_t maxMessageSize = 1 << 20; // AsyncMaximumMessageSizeResponse's, header included
    std::size_t dataPiece = 0;              // most payload bytes per message of a reply; 0: the client's size alone
    std::optional<std::string> staleReply;  // a DataEnd of these bytes with the previous MessageID before each reply
    bool preferOverlap = false;             // InitializeResponse's and AsyncDeviceClearAcknowledge's bit
    std::optional<std::uint8_t> queryError; // every query is answered by Error with this code instead
    std::optional<std::uint8_t>
        queryFatal;                     // every query is answered by FatalError with this code, then the session ends
    bool encryptionRequired = false;    // as a 2.0 server that requires encryption: the bits say so and any
                                        // Data gets FatalError 5 (this server builds no TLS)
    std::string subAddress = "hislip0"; // the one served (letter case aside); another gets FatalError 3 at Initialize
    bool silent = false;                // queries are taken and never answered
    std::optional<std::size_t> closeAfter; // end a session once this many bytes of reply messages have gone (headers
                                           // included, stale replies too)
};

// One message as the server received it.
struct HislipMessage {
    bool async = false; // on the asynchronous channel
    std::uint8_t type = 0;
    std::uint8_t control = 0;
    std::uint32_t parameter = 0;
    std::uint64_t length = 0; // of the payload
    std::string payload;      // its first 64 bytes
};

class HislipServer {
public:
    // Listens on 127.0.0.1 at a free port; throws std::runtime_error when it cannot.
    explicit HislipServer(HislipBehaviour behaviour = {}, ScopeBehaviour scope = {});
    // Listens on the IPv4 address in dotted form ("0.0.0.0": every address) at port (0: a
    // free one); throws std::runtime_error when it cannot, also for text that is no address.
    HislipServer(const std::string& ipv4Address, std::uint16_t port, HislipBehaviour behaviour = {},
                 ScopeBehaviour scope = {});
    ~HislipServer();
    HislipServer(const HislipServer&) = delete;
    HislipServer& operator=(const HislipServer&) = delete;

    std::uint16_t port() const { return port_; }

    // Applies to messages that arrive after it (the Initialize of a new session for the
    // overlap bit, the sub-address and encryption).
    void setBehaviour(HislipBehaviour behaviour);

    // Every message received, all connections, in order.
    std::vector<HislipMessage> received() const;
    std::size_t timesReceived(std::uint8_t type) const;
    // The program messages, each ended by its DataEnd, all sessions, in order.
    std::vector<std::string> messages() const;
    // The sub-addresses Initialize asked for, in order, also those refused.
    std::vector<std::string> subAddressesAsked() const;
    // AsyncDeviceClear messages taken.
    std::size_t deviceClears() const;
    // Replies sent whole, their DataEnd included (stale ones aside).
    std::size_t repliesSent() const;
    bool waitReceived(std::uint8_t type, std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Until exactly `count` connections are open.
    bool waitConnectionsOpen(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    struct Session;
    struct Connection;
    struct Header {
        std::uint8_t type = 0;
        std::uint8_t control = 0;
        std::uint32_t parameter = 0;
        std::uint64_t length = 0;
    };

    void acceptLoop();
    void serve(sock::Handle fd);
    bool receiveSome(Connection& c);
    bool fill(Connection& c, std::size_t bytes);
    bool readMessage(Connection& c, Header& h, std::string& payload, bool& tooLarge);
    bool handle(Connection& c, const Header& h, std::string_view payload, bool tooLarge);
    bool first(Connection& c, const Header& h, std::string_view payload);
    bool initialize(Connection& c, const Header& h, std::string_view payload);
    bool asyncInitialize(Connection& c, const Header& h);
    bool synchronous(Connection& c, const Header& h, std::string_view payload);
    bool asynchronous(Connection& c, const Header& h, std::string_view payload);
    bool answer(Connection& c, std::uint32_t messageId, std::string_view message);
    bool sendReply(Connection& c, std::uint32_t messageId, std::span<const std::string_view> pieces, bool stale);
    bool fatal(Connection& c, std::uint8_t code, std::string_view text);
    bool send(Connection& c, std::uint8_t type, std::uint8_t control, std::uint32_t parameter,
              std::span<const std::string_view> payload = {});
    bool ended(const Connection& c) const;
    bool stopped() const;
    template <typename Pred>
    bool waitFor(std::chrono::milliseconds limit, Pred pred) const;

    sock::Handle listener_ = sock::kNoSocket;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    HislipBehaviour behaviour_;
    std::shared_ptr<const ScopeBehaviour> scope_;
    std::map<std::uint16_t, std::shared_ptr<Session>> sessions_;
    std::uint16_t next_session_ = 1;
    std::vector<HislipMessage> received_;
    std::vector<std::string> messages_;
    std::vector<std::string> sub_addresses_asked_;
    std::size_t device_clears_ = 0;
    std::size_t replies_sent_ = 0;
    std::size_t open_ = 0;
    ConnectionThreads connections_;
    std::thread acceptor_;
};

} // namespace vorn::test
