#include "core/link/vxi11/vxi11.h"

#include "core/link/vxi11/xdr.h"

#include <limits>

namespace vorn::link::vxi11 {

std::string createLinkArguments(std::int32_t clientId, std::uint32_t lockTimeoutMs, std::string_view device)
{
    std::string args;
    xdr::putWord(args, static_cast<std::uint32_t>(clientId));
    xdr::putWord(args, 0); // lockDevice: false
    xdr::putWord(args, lockTimeoutMs);
    xdr::putOpaque(args, device);
    return args;
}

std::string deviceWriteArguments(std::int32_t link, std::uint32_t ioTimeoutMs, std::uint32_t lockTimeoutMs,
                                 std::uint32_t flags, std::string_view data)
{
    std::string args;
    args.reserve(20 + data.size() + 3);
    xdr::putWord(args, static_cast<std::uint32_t>(link));
    xdr::putWord(args, ioTimeoutMs);
    xdr::putWord(args, lockTimeoutMs);
    xdr::putWord(args, flags);
    xdr::putOpaque(args, data);
    return args;
}

std::string deviceReadArguments(std::int32_t link, std::uint32_t requestSize, std::uint32_t ioTimeoutMs,
                                std::uint32_t lockTimeoutMs)
{
    std::string args;
    xdr::putWord(args, static_cast<std::uint32_t>(link));
    xdr::putWord(args, requestSize);
    xdr::putWord(args, ioTimeoutMs);
    xdr::putWord(args, lockTimeoutMs);
    xdr::putWord(args, 0); // flags: no termination character; the reply ends at END
    xdr::putWord(args, 0); // termChar
    return args;
}

std::string destroyLinkArguments(std::int32_t link)
{
    std::string args;
    xdr::putWord(args, static_cast<std::uint32_t>(link));
    return args;
}

std::optional<CreateLinkResults> readCreateLink(std::string_view results)
{
    xdr::Reader r(results);
    CreateLinkResults c;
    c.error = r.signedWord();
    c.link = r.signedWord();
    const std::uint32_t abortPort = r.word();
    c.maxRecvSize = r.word();
    if (!r.done() || abortPort > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    c.abortPort = static_cast<std::uint16_t>(abortPort);
    return c;
}

std::optional<WriteResults> readWrite(std::string_view results)
{
    xdr::Reader r(results);
    WriteResults w;
    w.error = r.signedWord();
    w.size = r.word();
    if (!r.done())
        return std::nullopt;
    return w;
}

std::optional<ReadResults> readRead(std::string_view results, std::size_t requested)
{
    xdr::Reader r(results);
    ReadResults d;
    d.error = r.signedWord();
    d.reason = r.word();
    d.data = r.opaque(requested);
    if (!r.done())
        return std::nullopt;
    return d;
}

std::optional<std::int32_t> readError(std::string_view results)
{
    xdr::Reader r(results);
    const std::int32_t error = r.signedWord();
    if (!r.done())
        return std::nullopt;
    return error;
}

Failure failureOf(std::int32_t error)
{
    if (error == 0)
        return Failure::None;
    return error == kIoTimeout ? Failure::NoReply : Failure::InstrumentRefused;
}

std::string errorText(std::int32_t error)
{
    const char* words = "an error the VXI-11 standard does not name";
    switch (error) {
    case 1:
        words = "syntax error";
        break;
    case 3:
        words = "device not accessible";
        break;
    case 4:
        words = "invalid link identifier";
        break;
    case 5:
        words = "parameter error";
        break;
    case 6:
        words = "channel not established";
        break;
    case 8:
        words = "operation not supported";
        break;
    case 9:
        words = "out of resources";
        break;
    case 11:
        words = "device locked by another link";
        break;
    case 12:
        words = "no lock held by this link";
        break;
    case 15:
        words = "I/O timeout";
        break;
    case 17:
        words = "I/O error";
        break;
    case 21:
        words = "invalid address";
        break;
    case 23:
        words = "abort";
        break;
    case 29:
        words = "channel already established";
        break;
    }
    return std::string(words) + " (VXI-11 error " + std::to_string(error) + ")";
}

} // namespace vorn::link::vxi11
