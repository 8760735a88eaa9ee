#pragma once
// What an instrument's screen reply holds, told by its first bytes (its magic number), not
// by the query that asked for it: a screen query of another maker may answer in any of these.

#include "core/image/pngchunks.h"

#include <array>
#include <string_view>

namespace vorn::image {

enum class ScreenFormat { Bmp, Png, Jpeg, Unknown };

// The first bytes of each kind of image; a JPEG's are its start of image and the first
// marker, so that JFIF, Exif and plain streams alike match.
struct Signature {
    std::string_view bytes;
    ScreenFormat format;
};
inline constexpr std::array<Signature, 3> kSignatures{{
    {"BM", ScreenFormat::Bmp},
    {kPngSignature, ScreenFormat::Png},
    {"\xff\xd8\xff", ScreenFormat::Jpeg},
}};

ScreenFormat screenFormatOf(std::string_view reply);

// The file name extension a reply of that kind is saved under: ".bmp", ".png", ".jpg", ".bin".
std::string_view extensionOf(ScreenFormat format);

} // namespace vorn::image
