// The BMP reader and the PNG encoder on the screen an instrument sends: any bytes. A BMP
// the reader takes must come out whole and must make a PNG.

#include "core/image/bmpimage.h"
#include "core/image/palette.h"
#include "core/image/pngencode.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every pixel of a palette image indexes a colour the palette has.
bool indicesInPalette(const vorn::image::Pixels& px)
{
    const auto bits = static_cast<unsigned>(px.bitDepth);
    for (std::uint32_t y = 0; y < px.height; ++y)
        for (std::uint32_t x = 0; x < px.width; ++x) {
            const std::size_t bit = std::size_t{x} * bits;
            const unsigned byte = px.rows[y * px.rowBytes() + bit / 8];
            const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            if (index >= px.palette.size())
                return false;
        }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto read = vorn::image::readBmp(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read)
        return 0;
    const vorn::image::Pixels& px = read.value;
    check(px.width > 0 && px.height > 0);
    check(px.rows.size() == px.rowBytes() * px.height);
    check(px.palette.empty() || (px.palette.size() <= 256 && indicesInPalette(px)));
    if (const auto few = vorn::image::withPalette(px))
        check(few->palette.size() <= 256 && few->rows.size() == few->rowBytes() * few->height && indicesInPalette(*few));
    check(encodePng(px).ok());
    return 0;
}
