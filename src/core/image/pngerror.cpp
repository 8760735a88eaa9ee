#include "core/image/pngerror.h"

#include <cstring>

namespace vorn::image {

void keepPngError(png_structp png, png_const_charp message)
{
    auto* kept = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::strncpy(kept->text, message, sizeof kept->text - 1);
    kept->text[sizeof kept->text - 1] = '\0';
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

} // namespace vorn::image
