#pragma once
// A screen of a few colours as a palette image: the very same pixels in a fraction of the
// bytes, which the PNG encoder compresses that much faster and smaller.

#include "core/image/bmpimage.h"

#include <optional>

namespace vorn::image {

// An opaque 8-bit RGB image of at most 256 colours as a palette image of the fewest bits
// that index them (1, 2, 4 or 8); nullopt for more colours, alpha, or a palette image.
std::optional<Pixels> withPalette(const Pixels& rgb);

} // namespace vorn::image
