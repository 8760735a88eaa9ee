#include "core/image/pngencode.h"

#include "core/image/palette.h"

#include "core/image/pngerror.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <optional>
#include <vector>
#include <zlib.h>

namespace vorn::image {
namespace {

// What libpng's callbacks reach; trivially destructible, so that a longjmp past it is harmless.
struct Io {
    std::string* out;
    PngMessage message;
};

void onWrite(png_structp png, png_bytep data, std::size_t size)
{
    auto* io = static_cast<Io*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        io->out->append(reinterpret_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) // outside the handler: libpng leaves by longjmp
        png_error(png, "out of memory");
}

void onFlush(png_structp) {}

// No object with a destructor lives in this frame: libpng reports errors by longjmp, which
// would skip it.
bool writePng(const Pixels& px, const png_color* palette, int colours, png_bytepp rows, Io& io)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io.message, keepPngError, ignorePngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &io, onWrite, onFlush);
    // The screen is mostly runs of a few colours: fast compression loses little on it.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, colours > 0 ? PNG_FILTER_NONE : PNG_FILTER_SUB);
    const int type = colours > 0 ? PNG_COLOR_TYPE_PALETTE : px.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, px.width, px.height, px.bitDepth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (colours > 0)
        png_set_PLTE(png, info, palette, colours);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

Result<std::string> encodePng(const Pixels& given)
{
    const std::optional<Pixels> fewColours = withPalette(given);
    const Pixels& px = fewColours ? *fewColours : given;
    // A BMP may list more colours than its bit depth can index; PNG allows no more.
    const std::size_t colours = std::min(px.palette.size(), std::size_t{1} << px.bitDepth);
    std::vector<png_color> palette(colours);
    for (std::size_t i = 0; i < colours; ++i)
        palette[i] = {px.palette[i].r, px.palette[i].g, px.palette[i].b};
    std::vector<png_bytep> rows(px.height);
    const std::size_t rowBytes = px.rowBytes();
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(px.rows.data() + y * rowBytes); // libpng only reads them
    std::string out;
    Io io{&out, {}};
    if (!writePng(px, palette.data(), static_cast<int>(colours), rows.data(), io))
        return failed<std::string>(Failure::Failed, {}, io.message.text);
    return out;
}

} // namespace vorn::image
