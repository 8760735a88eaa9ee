#pragma once
// The VXI-11 core channel's messages (program 395183, version 1, as the VXI-11 standard's
// RPCL defines them): the arguments of the calls the link makes, in XDR, and strict readers
// of their results. No sockets: Vxi11Port sends and receives them.

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::link::vxi11 {

enum Procedure : std::uint32_t { kCreateLink = 10, kDeviceWrite = 11, kDeviceRead = 12, kDestroyLink = 23 };

// Device_Flags
inline constexpr std::uint32_t kFlagEnd = 8; // the write's last byte ends the message
// The reason bit of a device_read that ended with the message's last byte.
inline constexpr std::uint32_t kReasonEnd = 4;

// The error code of an I/O timeout: no reply within the call's io_timeout.
inline constexpr std::int32_t kIoTimeout = 15;

std::string createLinkArguments(std::int32_t clientId, std::uint32_t lockTimeoutMs, std::string_view device);
std::string deviceWriteArguments(std::int32_t link, std::uint32_t ioTimeoutMs, std::uint32_t lockTimeoutMs,
                                 std::uint32_t flags, std::string_view data);
std::string deviceReadArguments(std::int32_t link, std::uint32_t requestSize, std::uint32_t ioTimeoutMs,
                                std::uint32_t lockTimeoutMs);
std::string destroyLinkArguments(std::int32_t link);

struct CreateLinkResults {
    std::int32_t error = 0;
    std::int32_t link = 0;
    std::uint16_t abortPort = 0;
    std::uint32_t maxRecvSize = 0;
};
struct WriteResults {
    std::int32_t error = 0;
    std::uint32_t size = 0; // bytes the instrument took
};
struct ReadResults {
    std::int32_t error = 0;
    std::uint32_t reason = 0;
    std::string_view data; // a view into the results
};

// Each reads the results of its call and nothing else: every field there, nothing left
// over, an abort port of 16 bits, read data no longer than asked for. nullopt otherwise.
std::optional<CreateLinkResults> readCreateLink(std::string_view results);
std::optional<WriteResults> readWrite(std::string_view results);
std::optional<ReadResults> readRead(std::string_view results, std::size_t requested);
std::optional<std::int32_t> readError(std::string_view results);

// An instrument's error code as our reason: None for 0, NoReply for an I/O timeout,
// InstrumentRefused for the others; errorText gives the detail ("device locked by another
// link (VXI-11 error 11)").
Failure failureOf(std::int32_t error);
std::string errorText(std::int32_t error);

} // namespace vorn::link::vxi11
