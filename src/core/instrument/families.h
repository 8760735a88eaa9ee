#pragma once
// The two instrument families reached over their own USB endpoints, as data: their ids
// (in the order the window and vorn-scpi list them) and what their transfers look like.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn::instrument {

// A USB id table: vendor id and product id.
struct HwId {
    std::uint16_t VID;
    std::uint16_t PID;
};
inline constexpr HwId QEX_HWID{0x3068, 0x0017};
inline constexpr HwId WYL_HWID{0x04CC, 0x121C};
inline constexpr std::array<HwId, 2> kFamilies{QEX_HWID, WYL_HWID};

// Commands go out on the first endpoint and replies come in on the second, on whichever
// interface carries both.
inline constexpr std::uint8_t kFamilyOutEndpoint = 0x01;
inline constexpr std::uint8_t kFamilyInEndpoint = 0x81;
// A drain after a capture takes whole packets of either family (512 and 64 bytes).
inline constexpr std::size_t kFamilyDrainChunk = 1024;
// The smallest IN transfer asked for: whole packets of either family, and large enough
// that a block arrives in few transfers.
inline constexpr std::size_t kFamilyReadTransfer = 32768;

} // namespace vorn::instrument
