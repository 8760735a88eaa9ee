#pragma once
// The SCPI client: the program's only way to talk to an instrument. It holds exactly
// one port, frames one command line per run and reads the reply as text, as an
// binary reply (replyreader.h: a definite-length block with or without its header, "#0", a
// bare image) or not at all.
//
// Blocking: every call blocks the caller until the port has finished; a block read ends
// when a byte after the block has arrived (or, on a link that marks them, at the end of its
// message), a bare image at its own end, or when the port fails or passes its wait limit.
// The job that uses the client owns its cancel flag and hands it over (watch); raised from
// any thread, also a signal handler, it makes the call under way give up within
// kCancelCheck, and every later one at once, with Cancelled.
// Failure: results are values, never exceptions. A failed run leaves the data received
// so far (possibly nothing); a port that failed has closed itself and stays the current
// port until the next reset, and open can open it again.

#include "core/cancel.h"
#include "core/instrument/families.h"
#include "core/link/iport.h"
#include "core/link/replyreader.h"
#include "core/link/tcp/tcpport.h"
#include "core/link/usb/usbport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::link {

// Link kind; the window's link list holds its options in this order and uses the selected
// position directly (reset also takes an int, so an unknown kind can be passed).
enum class PORT : int { TCP = 0, USB = 1 };
// How run reads the reply.
enum class RET_TYPE : int { STRING = 0, SCPI_BIN = 1, RAW_BIN = 2, NO_RET = 3 };
// How run frames the argument.
enum class CMD_TYPE : int { STR_ARGS = 0, RAW_BIN_ARG = 1, SCPI_BIN_ARG = 2 };

// USB id tables of the two instrument families (instrument/families.h).
using instrument::HwId;
using instrument::QEX_HWID;
using instrument::WYL_HWID;

// True for a device of the table's family (vendor id and product id both equal).
class MatchHwId {
public:
    explicit MatchHwId(HwId hwid) : hwid_(hwid) {}
    bool operator()(const usb::DeviceInfo& dev) const { return dev.vid == hwid_.VID && dev.pid == hwid_.PID; }

private:
    HwId hwid_;
};

// The endpoint list of reset: TCP takes TcpEndpoints, USB takes Matchers; a list of the
// other kind gives a port with no endpoints.
using tcp::TcpEndpoints;
using usb::Matchers;
using DevInfoList = std::variant<TcpEndpoints, Matchers>;

// A byte-string argument for RAW_BIN_ARG and SCPI_BIN_ARG. It only views the bytes:
// they must stay alive for the run call.
struct Bytes {
    std::string_view data;
};

// The argument of run: nothing, a text, a sequence of texts, a number (all for
// STR_ARGS), or a byte string (for the two block kinds).
class Arg {
public:
    using Value = std::variant<std::monostate, std::string, std::vector<std::string>, long long, double, Bytes>;
    Arg() = default;
    Arg(const char* text) : value_(std::string(text)) {}
    Arg(std::string text) : value_(std::move(text)) {}
    Arg(std::vector<std::string> texts) : value_(std::move(texts)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Arg(T number) : value_(static_cast<long long>(number)) {}
    Arg(double number) : value_(number) {}
    Arg(Bytes bytes) : value_(bytes) {}
    const Value& value() const { return value_; }

private:
    Value value_;
};

// (status, data): text for STRING (always valid UTF-8), bytes otherwise; empty whenever
// nothing was read. A failure carries its reason: the port's, or NotABlock (detail: the
// first bytes that came, or what is wrong with the image), ArgumentTooLong, BadArgument.
using RunResult = Result<std::string>;

class Scpiclient {
public:
    explicit Scpiclient(bool debugOut = false);
    Scpiclient(Scpiclient&&) noexcept = default;
    Scpiclient& operator=(Scpiclient&&) noexcept = default;

    // Closes the current port (also for a rejected kind), then makes the new one:
    // USBPort scans the bus now, TCPPort touches no network. False for a kind that is
    // neither TCP nor USB; the previous port then stays, closed, with its endpoints.
    bool reset(PORT type, const DevInfoList& devInfoList);
    bool reset(int type, const DevInfoList& devInfoList);
    // Closes the current port and installs a ready-made one (for instance a TCPPort with
    // other wait limits).
    void reset(std::unique_ptr<IPort> port);

    std::vector<std::string> connections() const { return port_->connections(); }
    Status open(int idx)
    {
        ends_.reset();
        return port_->open(idx);
    }
    void close() { port_->close(); }
    bool isclosed() const { return port_->isclosed(); }

    // Frames cmd and arg into one line, writes it in one call, reads the reply.
    // A RAW_BIN_ARG of 1000000000 bytes or more (beyond what a block header can state)
    // is refused before anything is sent.
    RunResult run(CMD_TYPE cmdType, RET_TYPE retType, std::string_view cmd, const Arg& args = {});

    // The flag whose request gives up the link work under way and all that follows (see the
    // top of this file), handed to every port this client holds; null: none. The job owns
    // it, and it must outlive the client.
    void watch(const CancelFlag* cancel);
    // Until lifted (nullopt), each reply is waited for at most this long (IPort::limitReplyWait).
    void limitReplyWait(std::optional<std::chrono::milliseconds> wait);
    bool cancelled() const noexcept { return cancel_ && cancel_->requested(); }
    const CancelFlag* watching() const noexcept { return cancel_; }

    // Told, on the thread that runs the read, how much of a block has arrived: once when
    // its header has been read (0 of total), then after every read that brought bytes.
    using Progress = std::function<void(std::size_t received, std::size_t total)>;
    void setProgress(Progress progress) { progress_ = std::move(progress); }

private:
    void _install(std::unique_ptr<IPort> port);
    Result<std::string> _build_line(CMD_TYPE cmdType, std::string_view cmd, const Arg& args) const;
    RunResult _read_string();
    RunResult _read_binary(bool head);
    void _told_form(const ReplyReader& reader) const;

    const CancelFlag* cancel_ = nullptr;
    std::unique_ptr<IPort> port_;
    bool debug_out_;
    Progress progress_;
    std::optional<std::chrono::milliseconds> reply_limit_;
    ReplyEnds ends_;
};

} // namespace vorn::link
