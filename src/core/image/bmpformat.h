#pragma once
// The layout of a BMP file, for the reader and for the clipboard's packed DIB (a BMP
// without its file header): where each field is and what follows the info header.

#include <cstddef>
#include <cstdint>

namespace vorn::bmp {

// The file header: "BM", the file size, two reserved words, and where the pixels start.
inline constexpr std::size_t kFileHeaderBytes = 14;
inline constexpr std::size_t kPixelsOffset = 10;

// The info header's sizes this program reads: BITMAPINFOHEADER, V4 and V5.
inline constexpr std::uint32_t kInfoHeader = 40, kV4Header = 108, kV5Header = 124;

// Fields, from the start of the info header.
inline constexpr std::size_t kWidth = 4, kHeight = 8, kPlanes = 12, kBitCount = 14, kCompression = 16,
                             kColoursUsed = 32;
// A V4 or V5 header holds the red, green, blue and alpha masks from here.
inline constexpr std::size_t kMasks = 40;

inline constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPng = 5;

// The bytes between the info header and the pixels: the three masks after a 40-byte header
// with bit fields (larger headers hold them), and the colour table of 4 bytes a colour
// (blue, green, red, unused) up to 8 bits: coloursUsed of them, all 2^bits when 0.
inline std::uint64_t tableBytes(std::uint32_t infoSize, std::uint32_t bits, std::uint32_t compression,
                                std::uint32_t coloursUsed)
{
    std::uint64_t bytes = infoSize == kInfoHeader && compression == kBitfields ? 12 : 0;
    if (bits <= 8)
        bytes += 4 * std::uint64_t{coloursUsed != 0 ? coloursUsed : 1u << bits};
    return bytes;
}

} // namespace vorn::bmp
