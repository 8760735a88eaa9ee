#include "core/image/screenformat.h"

namespace vorn::image {

ScreenFormat screenFormatOf(std::string_view reply)
{
    for (const Signature& s : kSignatures)
        if (reply.starts_with(s.bytes))
            return s.format;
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
