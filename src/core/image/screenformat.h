#pragma once
// What an instrument's screen reply holds, told by its first bytes (its magic number), not
// by the query that asked for it: a screen query of another maker may answer in any of these.

#include <string_view>

namespace vorn::image {

enum class ScreenFormat { Bmp, Png, Jpeg, Unknown };

ScreenFormat screenFormatOf(std::string_view reply);

// The file name extension a reply of that kind is saved under: ".bmp", ".png", ".jpg", ".bin".
std::string_view extensionOf(ScreenFormat format);

} // namespace vorn::image
