#pragma once
// The byte channel under the SCPI client. A port moves raw bytes only; it never lets a
// transfer failure escape as an exception: it reports it in the result, writes its
// diagnostic line and closes itself, so that isclosed() turns true before the call returns.
//
// The contract is kept here once, by the public calls: the index checked, a transfer on a
// closed port refused with the port's line, a failed transfer's line and the end of the
// link. A port implements its transfers (the underscored calls) and gives its words.

#include "core/cancel.h"
#include "core/result.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::link {

// (status, number of bytes the transport accepted; 0 on failure), with the reason
using WriteResult = Result<std::size_t>;
// (status, bytes received; empty on failure), with the reason
using ReadResult = Result<std::string>;

class IPort {
public:
    virtual ~IPort() = default;

    // Display names (devname) of the endpoints this port can open, in their fixed order.
    virtual std::vector<std::string> connections() const = 0;
    // Opens the endpoint at position idx; DeviceNotFound, without a line, for an index
    // outside the list. A failed open leaves the port closed, having said why where the
    // port has words for it.
    Status open(int idx);
    // Drains what the instrument still has pending, then ends the link. Does nothing
    // on a closed port.
    void close();
    // Hands all bytes to the transport. A closed port gives (false, 0) at once.
    WriteResult write(std::string_view data);
    // One transfer of at most bufferSize bytes; blocks until something arrives or the
    // port's wait limit passes, never waits to fill the buffer. A closed port gives
    // (false, empty) at once.
    ReadResult read(std::size_t bufferSize);
    // The same transfer as read, appended to `into` (nothing is appended on failure), so
    // that a reader can receive straight into its own buffer.
    Status readAppend(std::string& into, std::size_t bufferSize);
    virtual bool isclosed() const = 0;

    // Whether the link tells where a message ends (VXI-11 END, USBTMC EOM); a raw socket does not.
    virtual bool marksMessageEnds() const { return false; }
    // It does, and the last byte handed out was the last of a message.
    virtual bool atMessageEnd() const { return false; }

    // The flag whose request makes every wait of this port give up (Cancelled, the port
    // closing itself as after any failed transfer); null: none. It must outlive the port.
    void watch(const CancelFlag* cancel) { cancel_ = cancel; }

    // Until lifted (nullopt), a read waits at most this for the reply: a question the
    // instrument may not answer then costs no more.
    void limitReplyWait(std::optional<std::chrono::milliseconds> wait) { reply_limit_ = wait; }

    // A port's lines: a transfer asked of a closed port, a failed write, a failed read.
    // Empty: none.
    struct Words {
        std::string_view closed;
        std::string_view writeFailed;
        std::string_view readFailed;
    };

protected:
    explicit IPort(Words words = {}) : words_(words) {}

    // Called with an index inside the list; a failure leaves the port closed.
    virtual Status _open(std::size_t idx) = 0;
    // Called on an open port.
    virtual void _close() = 0;
    // Called on an open port. On failure the contract writes the port's line and ends the
    // link (_drop), unless the transfer has already closed the port without a word (as a
    // raw socket does when the peer ends the stream).
    virtual WriteResult _write(std::string_view data) = 0;
    virtual Status _readAppend(std::string& into, std::size_t bufferSize) = 0;
    // How a failed transfer ends the link: by default as close does.
    virtual void _drop() { _close(); }

    std::chrono::milliseconds replyWait(std::chrono::milliseconds usual) const
    {
        return reply_limit_ ? std::min(*reply_limit_, usual) : usual;
    }

    const CancelFlag* cancel_ = nullptr;
    std::optional<std::chrono::milliseconds> reply_limit_;

private:
    bool closedNow();
    void endAfterFailure(std::string_view line);

    Words words_;
};

// The devname of each connection record, in order.
template <typename Records>
std::vector<std::string> devnamesOf(const Records& records)
{
    std::vector<std::string> names;
    for (const auto& record : records)
        names.push_back(record.devname());
    return names;
}

} // namespace vorn::link
