#pragma once
// Pixels as a BMP file in memory: what the clipboard takes (its DIB is the file without the
// file header) for a screen that did not come as a BMP.

#include "core/image/bmpimage.h"

#include <string>

namespace vorn::image {

// 8-bit RGB or RGBA pixels (as readPng gives them) as a 24-bit bottom-up BMP with a
// 40-byte info header, the form every reader of a clipboard takes; alpha is left out.
std::string encodeBmp(const Pixels& rgb);

} // namespace vorn::image
