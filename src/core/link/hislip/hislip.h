#pragma once
// HiSLIP's messages: the 16-byte header, the message types and control codes, the error
// codes with their words, and a strict reader that takes a channel's bytes as they come.
//
// After IVI-6.1, HiSLIP 1.1: the message header, the message type table, Data and DataEnd
// with RMT-delivered and the message ids, Initialize, AsyncInitialize and AsyncMaxMsgSize,
// the FatalError and Error code tables, the device clear with its feature bits; and of
// HiSLIP 2.0 the new message types and the InitializeResponse bits that ask for
// encryption. (Section numbers not checked against the document's own text.)

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::link::hislip {

inline constexpr std::size_t kHeaderSize = 16;

// The protocol version the client asks for (major in the high byte): 1.1.
inline constexpr std::uint16_t kClientVersion = 0x0101;
// Our two-character vendor id in Initialize.
inline constexpr std::uint16_t kVendorId = 'V' << 8 | 'R';
// The first message id a client sends; each message takes the next by 2, wrapping at 32 bits.
inline constexpr std::uint32_t kFirstMessageId = 0xffffff00;

enum class Type : std::uint8_t {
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
    AsyncMaxMsgSize = 15,
    AsyncMaxMsgSizeResponse = 16,
    AsyncInitialize = 17,
    AsyncInitializeResponse = 18,
    AsyncDeviceClear = 19,
    AsyncServiceRequest = 20,
    AsyncStatusQuery = 21,
    AsyncStatusResponse = 22,
    AsyncDeviceClearAcknowledge = 23,
    AsyncLockInfo = 24,
    AsyncLockInfoResponse = 25,
    // HiSLIP 2.0
    GetDescriptors = 26,
    GetDescriptorsResponse = 27,
    StartTLS = 28,
    AsyncStartTLS = 29,
    AsyncStartTLSResponse = 30,
    EndTLS = 31,
    AsyncEndTLS = 32,
    AsyncEndTLSResponse = 33,
    GetSaslMechanismList = 34,
    GetSaslMechanismListResponse = 35,
    AuthenticationStart = 36,
    AuthenticationExchange = 37,
    AuthenticationResult = 38,
};
inline constexpr std::uint8_t kLastType = static_cast<std::uint8_t>(Type::AuthenticationResult);

// Control codes.
// Data and DataEnd from the client: the previous reply's DataEnd reached the application.
inline constexpr std::uint8_t kRmtDelivered = 0x01;
// InitializeResponse, AsyncDeviceClearAcknowledge, DeviceClearComplete and
// DeviceClearAcknowledge: overlap mode (preferred, asked for, set).
inline constexpr std::uint8_t kOverlap = 0x01;
// InitializeResponse of a HiSLIP 2.0 server: encryption is mandatory; the client is to
// start TLS at once.
inline constexpr std::uint8_t kEncryptionMandatory = 0x02;
inline constexpr std::uint8_t kInitialEncryption = 0x04;

// Error codes of FatalError and of Error that name a case this link meets.
inline constexpr std::uint8_t kFatalSecureConnectionFailed = 5; // HiSLIP 2.0
inline constexpr std::uint8_t kErrorAuthenticationFailed = 5;   // HiSLIP 2.0

struct Header {
    Type type = Type::Initialize;
    std::uint8_t control = 0;
    std::uint32_t parameter = 0;
    std::uint64_t length = 0; // of the payload that follows
    friend bool operator==(const Header&, const Header&) = default;
};

// The 16 bytes of a header: "HS", type, control code, parameter, payload length, big-endian.
std::string headerBytes(const Header& header);
// A whole message: its header with the payload's length, then the payload.
std::string messageBytes(Type type, std::uint8_t control, std::uint32_t parameter, std::string_view payload = {});

// Exactly kHeaderSize bytes read strictly: HislipError (detail: how) for another prologue,
// a type no version defines, or a payload over mostPayload.
Result<Header> readHeader(std::string_view bytes, std::uint64_t mostPayload);

// A payload of 8 bytes, the maximum message size of AsyncMaxMsgSize and its response.
std::string sizePayload(std::uint64_t size);
Result<std::uint64_t> readSizePayload(std::string_view payload);

// The message type's name, "type 200" for one no version defines.
std::string typeText(std::uint8_t type);
// A FatalError's or an Error's code in the words of the code tables, with the code:
// "poorly formed message header (HiSLIP fatal error 1)".
std::string fatalErrorText(std::uint8_t code);
std::string errorText(std::uint8_t code);

// Receives one header whole, however the stream is cut: receive(into, max) appends at
// least one and at most max bytes to into, or fails (as IPort::readAppend does). Fails
// with the receive's reason or as readHeader does; the stream is then lost.
template <typename Receive>
Result<Header> receiveHeader(std::uint64_t mostPayload, Receive&& receive)
{
    std::string bytes;
    while (bytes.size() < kHeaderSize) {
        if (const Status got = receive(bytes, kHeaderSize - bytes.size()); !got)
            return failed<Header>(got.why, {}, got.detail);
    }
    return readHeader(bytes, mostPayload);
}

} // namespace vorn::link::hislip
