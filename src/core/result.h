#pragma once
// Outcomes as values that carry a reason. The reason is the only truth: a result
// succeeded when it has no failure. A result still reads as the (status, value) pair of
// the link's calls: `auto [ok, data] = client.run(...)` binds the status derived from the
// reason, and the value. Two results are equal when reason, value and detail all are.
// Callers that tell people what went wrong (vorn-scpi's failure lines, the window's console
// lines) turn the reason into words with failure_text.h.

#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

namespace vorn {

// The error space of the link and the screenshot save.
enum class Failure {
    None,
    // the link
    NotOpen,           // no link is open
    Refused,           // the connection was refused, or the host cannot be reached
    Unresolved,        // the resolver does not know the host name; detail: the name
    ConnectTimedOut,   // no answer to the connect within its limit; detail: the limit ("3 s")
    SendTimedOut,      // the peer took no bytes within its limit; detail: the limit
    NoReply,           // nothing arrived within the reply's limit; detail: the limit
    PeerClosed,        // the peer ended or reset the connection mid-reply
    NotABlock,         // the reply is neither a block nor an image; detail: its first bytes
    Unterminated,      // where the reply ends cannot be told (an image out of shape); detail: why
    ArgumentTooLong,   // a block argument longer than a block header can state
    BadArgument,       // an argument or reply kind the client does not know
    DeviceNotFound,    // no such endpoint, or the instrument is not on the bus
    AccessDenied,      // no permission on the USB device node
    Busy,              // another program (or driver) holds the USB interface
    Unplugged,         // the USB device went away
    TransferTimedOut,  // a USB transfer passed its limit; detail: the limit
    Stalled,           // the USB device stalled an endpoint or refused a control request
    NeedsDriver,       // Windows: no WinUSB driver is bound to the USB device
    UsbtmcError,       // the instrument broke the USBTMC protocol; detail: how
    HislipError,       // the instrument broke the HiSLIP protocol; detail: how
    EmptyReply,        // a screen of zero bytes
    ProtocolError,     // the peer broke the link's protocol (VXI-11, ONC RPC); detail: how
    NoService,         // the host's portmapper does not know the VXI-11 core program
    InstrumentRefused, // the instrument answered a VXI-11 call with an error; detail: its words
    Cancelled,         // given up on request (CancelFlag): the window closed, Ctrl+C
    // files written
    NameTaken,   // a file of that name exists (a save then takes the next free name)
    NotWritable, // the folder refuses new files (permissions, read-only file system)
    WriteFailed, // anything else while saving: no such folder, disk full, a folder holds the name
    // anything else the system or a library reported
    Failed,
};

// A value, or the reason there is none. A failed result may still carry a partial value
// (the bytes received before a link failed); each function says what it leaves there.
// Reason: an enum whose None means success (a tool with reasons of its own has its own).
template <typename Value, typename Reason = Failure>
struct Result {
    Result() = default;
    Result(Value v) : value(std::move(v)) {}
    Result(Reason reason, Value partial = {}, std::string seen = {})
        : value(std::move(partial)),
          why(reason),
          detail(std::move(seen))
    {
    }

    Value value{};
    Reason why = Reason::None;
    std::string detail; // what a failure saw, where that helps (NotABlock, a system's reason)

    bool ok() const { return why == Reason::None; }
    explicit operator bool() const { return ok(); }

    template <std::size_t I>
    decltype(auto) get() const&
    {
        if constexpr (I == 0)
            return ok();
        else
            return (value);
    }
    template <std::size_t I>
    decltype(auto) get() &
    {
        if constexpr (I == 0)
            return ok();
        else
            return (value);
    }
    template <std::size_t I>
    decltype(auto) get() &&
    {
        if constexpr (I == 0)
            return ok();
        else
            return Value(std::move(value));
    }

    friend bool operator==(const Result&, const Result&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Result& r)
    {
        out << "(" << (r.ok() ? "ok" : "failed") << ", reason " << static_cast<int>(r.why);
        if constexpr (requires { out << r.value; })
            out << ", " << r.value;
        return out << ")";
    }
};

// A step that gives nothing but its outcome.
using Status = Result<std::monostate>;

// The outcome of a result without its value.
template <typename Value>
Status statusOf(const Result<Value>& r)
{
    return {r.why, {}, r.detail};
}

// A failed result; a failure without a stated reason is still a failure (Failed).
template <typename Value>
Result<Value> failed(Failure why, Value partial = {}, std::string detail = {})
{
    return {why == Failure::None ? Failure::Failed : why, std::move(partial), std::move(detail)};
}

} // namespace vorn

template <typename Value, typename Reason>
struct std::tuple_size<vorn::Result<Value, Reason>> : std::integral_constant<std::size_t, 2> {
};
template <typename Value, typename Reason>
struct std::tuple_element<0, vorn::Result<Value, Reason>> {
    using type = bool;
};
template <typename Value, typename Reason>
struct std::tuple_element<1, vorn::Result<Value, Reason>> {
    using type = Value;
};
