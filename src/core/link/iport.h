#pragma once
// The byte channel under the SCPI client. A port moves raw bytes only; it never lets a
// transfer failure escape as an exception: it reports it in the result, writes its
// diagnostic line and closes itself, so that isclosed() turns true before the call returns.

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
    // Opens the endpoint at position idx; false (DeviceNotFound) for an index outside
    // the list.
    virtual Status open(int idx) = 0;
    // Drains what the instrument still has pending, then ends the link. Does nothing
    // on a closed port.
    virtual void close() = 0;
    // Hands all bytes to the transport. A closed port gives (false, 0) at once.
    virtual WriteResult write(std::string_view data) = 0;
    // One transfer of at most bufferSize bytes; blocks until something arrives or the
    // port's wait limit passes, never waits to fill the buffer. A closed port gives
    // (false, empty) at once.
    ReadResult read(std::size_t bufferSize)
    {
        std::string data;
        const Status status = readAppend(data, bufferSize);
        return {status.why, std::move(data), status.detail};
    }
    // The same transfer as read, appended to `into` (nothing is appended on failure), so
    // that a reader can receive straight into its own buffer.
    virtual Status readAppend(std::string& into, std::size_t bufferSize) = 0;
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

protected:
    std::chrono::milliseconds replyWait(std::chrono::milliseconds usual) const
    {
        return reply_limit_ ? std::min(*reply_limit_, usual) : usual;
    }

    const CancelFlag* cancel_ = nullptr;
    std::optional<std::chrono::milliseconds> reply_limit_;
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
