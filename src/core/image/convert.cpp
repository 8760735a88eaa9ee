#include "core/image/convert.h"

#include "core/image/bmpencode.h"
#include "core/image/pngdecode.h"
#include "core/image/pngencode.h"
#include "core/image/screenformat.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace vorn::image {

std::string invertColors(std::string data)
{
    if (data.size() <= kInvertKeep)
        return data;
    // 255 - b == b ^ 0xff, a word at a time.
    unsigned char* p = reinterpret_cast<unsigned char*>(data.data()) + kInvertKeep;
    std::size_t n = data.size() - kInvertKeep;
    constexpr std::uint64_t ones = ~std::uint64_t{0};
    for (; n >= sizeof ones; n -= sizeof ones, p += sizeof ones) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        w ^= ones;
        std::memcpy(p, &w, sizeof w);
    }
    for (; n > 0; --n, ++p)
        *p = static_cast<unsigned char>(~*p);
    return data;
}

namespace {

// Colours become 255 - c; alpha stays.
void invertPixels(Pixels& px)
{
    const std::size_t step = px.alpha ? 4 : 3;
    for (std::size_t i = 0; i < px.rows.size(); i += step)
        for (std::size_t c = 0; c < 3; ++c)
            px.rows[i + c] = static_cast<std::uint8_t>(255 - px.rows[i + c]);
}

} // namespace

Converted convertScreen(std::string reply, const ConvertOptions& options)
{
    Converted out;
    const ScreenFormat format = screenFormatOf(reply);
    out.extension = extensionOf(format);
    if (format == ScreenFormat::Bmp) {
        out.bmp = options.invert ? invertColors(std::move(reply)) : std::move(reply);
        if (!options.png)
            return out;
        const auto pixels = readBmp(out.bmp);
        Result<std::string> png = pixels ? encodePng(pixels.value) : failed<std::string>(pixels.why, {}, pixels.detail);
        if (!png) {
            out.notices.push_back("cannot make a PNG of the screen (" + png.detail + "): saved as BMP");
            return out;
        }
        out.other_ = std::move(png.value);
        out.extension = extensionOf(ScreenFormat::Png);
        return out;
    }
    out.other_ = std::move(reply);
    if (format == ScreenFormat::Png) {
        if (!options.invert && !options.clipboard)
            return out;
        Result<Pixels> pixels = readPng(out.other_);
        if (!pixels) {
            out.notices.push_back("cannot read the PNG screen (" + pixels.detail + "): saved as it came"
                                  + (options.invert ? ", not inverted" : ""));
            if (options.clipboard)
                out.notices.push_back("cannot copy the screen to the clipboard: its PNG cannot be read");
            return out;
        }
        if (options.invert) {
            invertPixels(pixels.value);
            if (Result<std::string> inverted = encodePng(pixels.value)) {
                out.other_ = std::move(inverted.value);
            } else {
                out.notices.push_back("cannot make a PNG of the inverted screen (" + inverted.detail
                                      + "): saved as it came");
                invertPixels(pixels.value); // the clipboard gets what the file holds
            }
        }
        if (options.clipboard)
            out.bmp = encodeBmp(pixels.value);
        return out;
    }
    // A JPEG, or anything else: only ever saved as it came.
    const std::string kind = format == ScreenFormat::Jpeg ? "a JPEG screen" : "a screen of unknown format";
    if (format == ScreenFormat::Unknown)
        out.notices.push_back("the screen is not a BMP, PNG or JPEG image: saved as it came, as .bin");
    if (options.invert)
        out.notices.push_back("cannot invert " + kind + ": saved as it came");
    if (options.clipboard)
        out.notices.push_back("cannot copy " + kind + " to the clipboard");
    return out;
}

} // namespace vorn::image
