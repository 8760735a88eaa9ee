#pragma once
// Outcomes of the link as values that carry a reason. A result still reads as the
// (status, value) pair it was: `auto [ok, data] = client.run(...)` binds those two, and
// two results compare by them; the reason and its detail ride along for callers that
// tell people what went wrong (the command-line client). The window's console lines do
// not depend on them.

#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

namespace vorn {

enum class Failure {
    None,
    NotOpen,          // no link is open
    BadAddress,       // not a dotted-decimal IPv4 address, or a port outside 0..65535
    Refused,          // the connection was refused, or the host cannot be reached
    ConnectTimedOut,  // no answer to the connect within waits::kTcpConnect
    SendTimedOut,     // the peer took no bytes within waits::kTcpSend
    NoReply,          // nothing arrived within waits::kTcpIdle
    PeerClosed,       // the peer ended or reset the connection mid-reply
    NotABlock,        // the reply is not a definite-length block; detail: its first bytes
    ArgumentTooLong,  // a block argument longer than a block header can state
    BadArgument,      // an argument or reply kind the client does not know
    DeviceNotFound,   // no such endpoint, or the instrument is not on the bus
    AccessDenied,     // no permission on the USB device node
    Busy,             // another program (or driver) holds the USB interface
    Unplugged,        // the USB device went away
    TransferTimedOut, // a USB transfer passed waits::kUsbTransfer
    EmptyReply,       // a screen of zero bytes
    Failed,           // anything else the system or the library reported
};

// A status that is true on success and says why otherwise.
struct Status {
    Failure why = Failure::None;
    operator bool() const { return why == Failure::None; }
};

template <typename Value>
struct Result {
    Result() = default;
    Result(bool status, Value v, Failure reason = Failure::None, std::string seen = {})
        : ok(status),
          value(std::move(v)),
          why(reason),
          detail(std::move(seen))
    {
    }

    bool ok = false;
    Value value{};
    Failure why = Failure::None; // None when ok
    std::string detail;          // what a failure saw, where that helps (NotABlock)

    template <std::size_t I>
    decltype(auto) get() &
    {
        if constexpr (I == 0)
            return (ok);
        else
            return (value);
    }
    template <std::size_t I>
    decltype(auto) get() const&
    {
        if constexpr (I == 0)
            return (ok);
        else
            return (value);
    }
    template <std::size_t I>
    decltype(auto) get() &&
    {
        if constexpr (I == 0)
            return ok;
        else
            return std::move(value);
    }

    friend bool operator==(const Result& a, const Result& b) { return a.ok == b.ok && a.value == b.value; }
    friend std::ostream& operator<<(std::ostream& out, const Result& r)
    {
        return out << "(" << (r.ok ? "true" : "false") << ", " << r.value << ")";
    }
};

// The status of a result; a failure without a stated reason is still a failure.
template <typename Value>
Status statusOf(const Result<Value>& r)
{
    return {r.ok ? Failure::None : r.why == Failure::None ? Failure::Failed : r.why};
}

// A failed result of the given reason.
template <typename Value>
Result<Value> failed(Failure why, Value partial = {}, std::string detail = {})
{
    return {false, std::move(partial), why, std::move(detail)};
}

} // namespace vorn

template <typename Value>
struct std::tuple_size<vorn::Result<Value>> : std::integral_constant<std::size_t, 2> {
};
template <typename Value>
struct std::tuple_element<0, vorn::Result<Value>> {
    using type = bool;
};
template <typename Value>
struct std::tuple_element<1, vorn::Result<Value>> {
    using type = Value;
};
