#include "core/image/screenformat.h"

#include "core/image/pngchunks.h"

namespace vorn::image {

ScreenFormat screenFormatOf(std::string_view reply)
{
    if (reply.starts_with("BM"))
        return ScreenFormat::Bmp;
    if (reply.starts_with(kPngSignature))
        return ScreenFormat::Png;
    // Start of image, then the first marker: JFIF, Exif and plain streams alike.
    if (reply.starts_with("\xff\xd8\xff"))
        return ScreenFormat::Jpeg;
    return ScreenFormat::Unknown;
}

std::string_view extensionOf(ScreenFormat format)
{
    switch (format) {
    case ScreenFormat::Bmp:
        return ".bmp";
    case ScreenFormat::Png:
        return ".png";
    case ScreenFormat::Jpeg:
        return ".jpg";
    case ScreenFormat::Unknown:
        break;
    }
    return ".bin";
}

} // namespace vorn::image
