#include "core/image/pngdecode.h"

#include "core/image/pngchunks.h"
#include "core/image/pngerror.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace vorn::image {
namespace {

// As the BMP reader: no screen is larger.
constexpr png_uint_32 kMaxSide = 16384;

// What libpng's callbacks reach; trivially destructible, so that a longjmp past it is harmless.
struct Io {
    std::string_view in;
    PngMessage message;
};

void onRead(png_structp png, png_bytep data, std::size_t size)
{
    auto* io = static_cast<Io*>(png_get_io_ptr(png));
    if (size > io->in.size())
        png_error(png, "the file ends early");
    std::memcpy(data, io->in.data(), size);
    io->in.remove_prefix(size);
}

// No object with a destructor lives in this frame: libpng reports errors by longjmp, which
// would skip it. The pixels and the row pointers belong to the caller.
bool readInto(Pixels& px, std::vector<png_bytep>& rows, Io& io)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io.message, keepPngError, ignorePngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &io, onRead);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    px.width = png_get_image_width(png, info);
    px.height = png_get_image_height(png, info);
    px.alpha = png_get_channels(png, info) == 4;
    bool allocated = true;
    try {
        px.rows.resize(px.rowBytes() * px.height);
        rows.resize(px.height);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) // outside the handler: libpng leaves by longjmp
        png_error(png, "out of memory");
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = px.rows.data() + y * px.rowBytes();
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

Result<Pixels> readPng(std::string_view file)
{
    // libpng sets aside what a chunk claims before it reads it, and only warns of a claim past
    // its limit (a text chunk of 1.7 GB, say): claims past the end are refused here.
    if (const auto chunks = pngChunks(file); !chunks)
        return failed<Pixels>(chunks.why, {}, chunks.detail);
    Pixels px;
    std::vector<png_bytep> rows;
    Io io{file, {}};
    if (!readInto(px, rows, io))
        return failed<Pixels>(Failure::Failed, {}, io.message.text);
    return px;
}

} // namespace vorn::image
