#pragma once
// The USB Test and Measurement Class's bulk messages (USBTMC 1.0, with USB488's capabilities):
// the Bulk-OUT headers the link sends, a strict reader of the Bulk-IN header that comes
// back, and the class's control requests. No transfers: the USBTMC port makes them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::link::usb::usbtmc {

inline constexpr std::uint8_t kInterfaceClass = 0xfe, kInterfaceSubclass = 0x03;
inline constexpr std::size_t kHeader = 12;

enum MsgId : std::uint8_t { kDevDepMsgOut = 1, kRequestDevDepMsgIn = 2, kDevDepMsgIn = 2 };

// The class's requests on the default control pipe.
enum Request : std::uint8_t {
    kInitiateAbortBulkIn = 3,
    kCheckAbortBulkInStatus = 4,
    kGetCapabilities = 7,
};
// USBTMC_status values of their replies.
inline constexpr std::uint8_t kStatusSuccess = 0x01, kStatusPending = 0x02;

// The next bTag after `tag`: 1 to 255, never 0.
std::uint8_t nextTag(std::uint8_t tag);

// A DEV_DEP_MSG_OUT transfer: the header, the data, zero bytes up to a multiple of 4.
// eom: the data's last byte ends the message.
std::string devDepMsgOut(std::uint8_t tag, std::string_view data, bool eom);

// A REQUEST_DEV_DEP_MSG_IN transfer asking for at most `most` bytes, no termination character.
std::string requestDevDepMsgIn(std::uint8_t tag, std::uint32_t most);

struct MsgIn {
    std::uint32_t size = 0; // the data bytes this transfer carries
    bool eom = false;       // its last byte ends the message
};

// The header of a DEV_DEP_MSG_IN transfer that answers the request with this bTag, asking at
// most `most` bytes: MsgID 2, the bTag and its inverse, the reserved bytes 0, a TransferSize
// of at most `most`. nullopt otherwise (also for fewer than 12 bytes).
std::optional<MsgIn> readMsgIn(std::string_view header, std::uint8_t tag, std::uint32_t most);

// Whether a GET_CAPABILITIES reply is the class's: 24 bytes, USBTMC_status success first.
// What it offers plays no part: the link needs nothing beyond the class's minimum.
bool isCapabilities(std::string_view reply);

} // namespace vorn::link::usb::usbtmc
