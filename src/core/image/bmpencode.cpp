#include "core/image/bmpencode.h"

#include "core/image/bmpformat.h"
#include "core/littleendian.h"

namespace vorn::image {

std::string encodeBmp(const Pixels& rgb)
{
    const std::size_t in = rgb.alpha ? 4 : 3;
    const std::size_t rowBytes = (std::size_t{rgb.width} * 3 + 3) / 4 * 4;
    const std::size_t headers = bmp::kFileHeaderBytes + bmp::kInfoHeader;
    std::string out;
    out.reserve(headers + rowBytes * rgb.height);
    out += "BM";
    le::append32(out, static_cast<std::uint32_t>(headers + rowBytes * rgb.height));
    le::append32(out, 0);
    le::append32(out, static_cast<std::uint32_t>(headers));
    le::append32(out, bmp::kInfoHeader);
    le::append32(out, rgb.width);
    le::append32(out, rgb.height);   // positive: bottom-up
    le::append32(out, 1 | 24 << 16); // one plane, 24 bits
    le::append32(out, bmp::kRgb);
    le::append32(out, static_cast<std::uint32_t>(rowBytes * rgb.height));
    for (int i = 0; i < 4; ++i) // resolution and colour counts: none
        le::append32(out, 0);
    std::string row(rowBytes, '\0');
    for (std::size_t y = rgb.height; y-- > 0;) {
        const std::uint8_t* p = rgb.rows.data() + y * rgb.rowBytes();
        for (std::size_t x = 0; x < rgb.width; ++x, p += in) {
            row[3 * x] = static_cast<char>(p[2]);
            row[3 * x + 1] = static_cast<char>(p[1]);
            row[3 * x + 2] = static_cast<char>(p[0]);
        }
        out += row;
    }
    return out;
}

} // namespace vorn::image
