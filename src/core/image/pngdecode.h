#pragma once
// A PNG file held in memory, read into 8-bit RGB or RGBA pixels through libpng. It reads
// outside input (an instrument's reply): libpng checks the chunks and their CRCs, the size
// is held to what a screen can be, and no chunk may claim more bytes than the file holds.

#include "core/image/bmpimage.h"
#include "core/result.h"

#include <string_view>

namespace vorn::image {

// Every colour type and bit depth: a palette, grey and 16-bit channels become 8-bit RGB,
// transparency becomes alpha (then RGBA). Fails (Failure::Failed) with the reason in detail.
Result<Pixels> readPng(std::string_view file);

} // namespace vorn::image
