#include "core/image/palette.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vorn::image {
namespace {

// Packs one byte per index into rows of bitDepth bits per index, from the high bits.
void pack(const std::vector<std::uint8_t>& indexes, Pixels& px)
{
    const auto bits = static_cast<unsigned>(px.bitDepth);
    px.rows.resize(px.rowBytes() * px.height);
    std::uint8_t* o = px.rows.data();
    const std::uint8_t* in = indexes.data();
    for (std::uint32_t y = 0; y < px.height; ++y) {
        unsigned byte = 0, filled = 0;
        for (std::uint32_t x = 0; x < px.width; ++x) {
            byte = byte << bits | *in++;
            if ((filled += bits) == 8) {
                *o++ = static_cast<std::uint8_t>(byte);
                byte = filled = 0;
            }
        }
        if (filled != 0) // the row's last byte, its low bits unused
            *o++ = static_cast<std::uint8_t>(byte << (8 - filled));
    }
}

} // namespace

std::optional<Pixels> withPalette(const Pixels& rgb)
{
    if (!rgb.palette.empty() || rgb.alpha)
        return std::nullopt;
    Pixels px;
    px.width = rgb.width;
    px.height = rgb.height;
    const std::size_t rowBytes = rgb.rowBytes();
    std::vector<std::uint8_t> indexes(std::size_t{px.width} * px.height);
    std::unordered_map<std::uint32_t, std::uint8_t> known;
    std::uint32_t previous = 0xffffffff; // no RGB colour: the first pixel looks up
    std::uint8_t index = 0;
    std::uint8_t* out = indexes.data();
    for (std::uint32_t y = 0; y < px.height; ++y) {
        const std::uint8_t* row = rgb.rows.data() + rowBytes * y;
        if (y > 0 && std::memcmp(row, row - rowBytes, rowBytes) == 0) { // a screen's background and grid repeat
            out = std::copy_n(out - px.width, px.width, out);
            continue;
        }
        for (std::uint32_t x = 0; x < px.width; ++x, row += 3) {
            const std::uint32_t c = std::uint32_t{row[0]} << 16 | std::uint32_t{row[1]} << 8 | row[2];
            if (c != previous) { // a screen is mostly runs of one colour
                const auto [found, added] = known.try_emplace(c, static_cast<std::uint8_t>(px.palette.size()));
                if (added && px.palette.size() == 256)
                    return std::nullopt;
                if (added)
                    px.palette.push_back({row[0], row[1], row[2]});
                previous = c;
                index = found->second;
            }
            *out++ = index;
        }
    }
    const std::size_t n = px.palette.size();
    px.bitDepth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    if (px.bitDepth == 8)
        px.rows = std::move(indexes);
    else
        pack(indexes, px);
    return px;
}

} // namespace vorn::image
