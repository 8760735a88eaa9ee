#pragma once
// Small BMP files built byte by byte, with seeded random pixels, for the reader's tests.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorn::test {

struct BmpLayout {
    unsigned bits = 24;
    std::int32_t width = 5;
    std::int32_t height = 3; // negative: top-down
    std::uint32_t compression = 0;
    std::uint32_t infoSize = 40;
    std::uint32_t colours = 0;          // biClrUsed; 0: all that the bit depth can index
    std::vector<std::uint32_t> masks{}; // R, G, B (after a 40-byte header), A too in a V4/V5 one
    std::uint32_t gap = 0;              // bytes between the palette or masks and the pixels
};

inline void putLe(std::string& s, std::size_t at, std::uint32_t v, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

inline std::string makeBmp(const BmpLayout& l, unsigned seed = 1)
{
    std::mt19937 random(seed);
    const std::uint32_t colours = l.colours != 0 ? l.colours : l.bits <= 8 ? 1u << l.bits : 0;
    const std::size_t maskBytes = l.infoSize == 40 && l.compression == 3 ? 12 : 0;
    const std::size_t pixelsAt = 14 + l.infoSize + maskBytes + 4 * std::size_t{colours} + l.gap;
    const std::uint32_t rows = static_cast<std::uint32_t>(l.height < 0 ? -l.height : l.height);
    const std::size_t stride = (static_cast<std::size_t>(l.width) * l.bits + 31) / 32 * 4;
    std::string s(pixelsAt + stride * rows, '\0');
    s[0] = 'B';
    s[1] = 'M';
    putLe(s, 2, static_cast<std::uint32_t>(s.size()));
    putLe(s, 10, static_cast<std::uint32_t>(pixelsAt));
    putLe(s, 14, l.infoSize);
    putLe(s, 18, static_cast<std::uint32_t>(l.width));
    putLe(s, 22, static_cast<std::uint32_t>(l.height));
    putLe(s, 26, 1, 2);
    putLe(s, 28, l.bits, 2);
    putLe(s, 30, l.compression);
    putLe(s, 46, l.colours);
    // Right after a 40-byte header, or in a V4/V5 header's own fields: offset 54 either way.
    for (std::size_t i = 0; i < l.masks.size(); ++i)
        putLe(s, 54 + 4 * i, l.masks[i]);
    std::size_t at = 14 + l.infoSize + maskBytes;
    for (std::uint32_t i = 0; i < colours; ++i, at += 4)
        putLe(s, at, random() & 0xffffff);
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::size_t row = pixelsAt + stride * y;
        if (l.bits <= 8) {
            for (std::int32_t x = 0; x < l.width; ++x) {
                const auto index = static_cast<std::uint32_t>(random() % colours);
                const std::size_t bit = static_cast<std::size_t>(x) * l.bits;
                s[row + bit / 8] = static_cast<char>(s[row + bit / 8] | index << (8 - l.bits - bit % 8));
            }
        } else {
            for (std::size_t i = 0; i < static_cast<std::size_t>(l.width) * l.bits / 8; ++i)
                s[row + i] = static_cast<char>(random());
        }
    }
    return s;
}

} // namespace vorn::test
