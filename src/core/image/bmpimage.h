#pragma once
// A BMP file held in memory, read into pixels the way Qt's own reader sees them, so that an
// image made from them shows what the BMP shows. It reads outside input (the instrument's
// reply): every size is checked, nothing is read out of bounds, and what it does not read
// is refused with a reason.

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::image {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Non-empty: a palette image, each pixel an index into it of bitDepth (1, 2, 4 or 8) bits,
    // packed from the high bits of each byte. Empty: 8 bits per channel, R G B, plus A
    // when alpha.
    std::vector<Rgb> palette;
    int bitDepth = 8;
    bool alpha = false;
    std::vector<std::uint8_t> rows; // top row first, rowBytes() each, no padding between

    std::size_t rowBytes() const;
};

// Uncompressed BMPs with a 40-byte, V4 or V5 info header: 1, 4 and 8 bits with a palette,
// 16 (5-5-5, or BI_BITFIELDS masks), 24 and 32 bits (BI_RGB or BI_BITFIELDS), bottom-up or
// top-down. Anything else fails (Failure::Failed) with the reason in detail.
Result<Pixels> readBmp(std::string_view file);

} // namespace vorn::image
