// A screen that says it is a PNG, as an instrument may send it: any bytes. libpng's reading
// must give whole pixels that make a PNG and a BMP again, and the texts must go only into a
// file whose chunks lead whole to its end, and leave it such a file.

#include "core/image/bmpencode.h"
#include "core/image/bmpimage.h"
#include "core/image/pngdecode.h"
#include "core/image/pngencode.h"
#include "core/image/pngtext.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    if (const auto read = vorn::image::readPng(file)) {
        const vorn::image::Pixels& px = read.value;
        check(px.width > 0 && px.height > 0 && px.palette.empty() && px.bitDepth == 8);
        check(px.rows.size() == px.rowBytes() * px.height);
        check(vorn::image::encodePng(px).ok());
        const auto bmp = vorn::image::readBmp(vorn::image::encodeBmp(px));
        check(bmp.ok() && bmp.value.width == px.width && bmp.value.height == px.height);
    }
    const std::string text(file.substr(0, 40));
    if (const auto labelled = vorn::image::withText(file, {{"Source", text}, {"Software", "vorn"}})) {
        check(labelled.value.size() > file.size());
        check(vorn::image::withText(labelled.value, {}).ok());
    }
    return 0;
}
