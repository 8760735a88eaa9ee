#pragma once
// Pixels as a PNG file in memory, through libpng.

#include "core/image/bmpimage.h"
#include "core/result.h"

#include <string>

namespace vorn::image {

// A palette image stays one, with its colours and bit depth; an opaque one of at most 256
// colours becomes one (withPalette); the others become 8-bit RGB (RGBA with alpha). Fails (Failure::Failed) with libpng's message in detail.
Result<std::string> encodePng(const Pixels& pixels);

} // namespace vorn::image
