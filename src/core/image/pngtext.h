#pragma once
// Text chunks in a PNG file: where and when a screen was taken, readable by any PNG tool.

#include "core/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorn::image {

struct PngText {
    std::string keyword; // one of PNG's (Source, Creation Time, Software, ...): Latin-1, 1 to 79 bytes
    std::string text;
};

// The file with the texts put in just before its first IDAT chunk, where a reader finds them
// without reading the image; nothing else changes, so an instrument's own PNG keeps every
// byte it came with. A text that is ASCII goes in a tEXt
// chunk, other UTF-8 in an iTXt chunk, and other bytes in tEXt as Latin-1; control
// characters become spaces. Fails (Failure::Failed, the reason in detail) when the file's
// chunks do not lead whole to an IEND chunk, or hold no IDAT.
Result<std::string> withText(std::string_view png, const std::vector<PngText>& texts);

} // namespace vorn::image
