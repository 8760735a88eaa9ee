#include "core/link/hislip/hislip.h"

#include "core/bigendian.h"

#include <array>

namespace vorn::link::hislip {
namespace {

constexpr std::string_view kPrologue = "HS";

constexpr std::array<std::string_view, kLastType + 1> kTypeNames = {
    "Initialize",
    "InitializeResponse",
    "FatalError",
    "Error",
    "AsyncLock",
    "AsyncLockResponse",
    "Data",
    "DataEnd",
    "DeviceClearComplete",
    "DeviceClearAcknowledge",
    "AsyncRemoteLocalControl",
    "AsyncRemoteLocalResponse",
    "Trigger",
    "Interrupted",
    "AsyncInterrupted",
    "AsyncMaxMsgSize",
    "AsyncMaxMsgSizeResponse",
    "AsyncInitialize",
    "AsyncInitializeResponse",
    "AsyncDeviceClear",
    "AsyncServiceRequest",
    "AsyncStatusQuery",
    "AsyncStatusResponse",
    "AsyncDeviceClearAcknowledge",
    "AsyncLockInfo",
    "AsyncLockInfoResponse",
    "GetDescriptors",
    "GetDescriptorsResponse",
    "StartTLS",
    "AsyncStartTLS",
    "AsyncStartTLSResponse",
    "EndTLS",
    "AsyncEndTLS",
    "AsyncEndTLSResponse",
    "GetSaslMechanismList",
    "GetSaslMechanismListResponse",
    "AuthenticationStart",
    "AuthenticationExchange",
    "AuthenticationResult",
};

std::uint64_t read64(std::string_view d, std::size_t at)
{
    return std::uint64_t{be::read(d, at, 4)} << 32 | be::read(d, at + 4, 4);
}

void append64(std::string& into, std::uint64_t v)
{
    be::append32(into, static_cast<std::uint32_t>(v >> 32));
    be::append32(into, static_cast<std::uint32_t>(v));
}

// Codes 6 to 127 are kept for later versions, 128 to 255 are the device's own.
std::string codeText(std::uint8_t code, std::string_view known, std::string_view kind)
{
    const std::string_view words = !known.empty() ? known
                                   : code >= 128  ? "an error of the device's own"
                                                  : "an error of a later HiSLIP version";
    return std::string(words) + " (HiSLIP " + std::string(kind) + " " + std::to_string(code) + ")";
}

Result<Header> refuse(std::string how) { return {Failure::HislipError, {}, std::move(how)}; }

} // namespace

std::string headerBytes(const Header& header)
{
    std::string out(kPrologue);
    out += static_cast<char>(header.type);
    out += static_cast<char>(header.control);
    be::append32(out, header.parameter);
    append64(out, header.length);
    return out;
}

std::string messageBytes(Type type, std::uint8_t control, std::uint32_t parameter, std::string_view payload)
{
    std::string out = headerBytes({type, control, parameter, payload.size()});
    out += payload;
    return out;
}

Result<Header> readHeader(std::string_view bytes, std::uint64_t mostPayload)
{
    if (bytes.size() != kHeaderSize)
        return refuse("a header of " + std::to_string(bytes.size()) + " bytes");
    if (bytes.substr(0, 2) != kPrologue)
        return refuse("a message without the prologue HS");
    const auto type = static_cast<std::uint8_t>(bytes[2]);
    if (type > kLastType)
        return refuse("a message of " + typeText(type));
    Header h{static_cast<Type>(type), static_cast<std::uint8_t>(bytes[3]), be::read(bytes, 4, 4), read64(bytes, 8)};
    if (h.length > mostPayload)
        return refuse("a " + typeText(type) + " of " + std::to_string(h.length) + " bytes, over the "
                      + std::to_string(mostPayload) + " it may hold");
    return h;
}

std::string sizePayload(std::uint64_t size)
{
    std::string out;
    append64(out, size);
    return out;
}

Result<std::uint64_t> readSizePayload(std::string_view payload)
{
    if (payload.size() != 8)
        return {Failure::HislipError, 0, "a maximum message size of " + std::to_string(payload.size()) + " bytes"};
    return read64(payload, 0);
}

std::string typeText(std::uint8_t type)
{
    return type <= kLastType ? std::string(kTypeNames[type]) : "type " + std::to_string(type);
}

std::string fatalErrorText(std::uint8_t code)
{
    constexpr std::array<std::string_view, 6> kWords = {
        "unidentified error",
        "poorly formed message header",
        "attempt to use the connection without both channels established",
        "invalid initialization sequence",
        "the server refused the connection: the maximum number of clients is reached",
        "secure connection failed",
    };
    return codeText(code, code < kWords.size() ? kWords[code] : std::string_view(), "fatal error");
}

std::string errorText(std::uint8_t code)
{
    constexpr std::array<std::string_view, 6> kWords = {
        "unidentified error",        "unrecognized message type",
        "unrecognized control code", "unrecognized vendor defined message",
        "message too large",         "authentication failed",
    };
    return codeText(code, code < kWords.size() ? kWords[code] : std::string_view(), "error");
}

} // namespace vorn::link::hislip
