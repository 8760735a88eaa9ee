#pragma once
// The chunks of a PNG file held in memory, walked without trusting them: each one's length
// must fit inside the file. What a chunk claims is checked here before libpng sets memory
// aside for it, and before texts are put among the chunks.

#include "core/result.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::image {

inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

struct PngChunk {
    std::size_t at = 0;    // where its length field starts
    std::string_view type; // "IHDR", "IDAT", ...
};

// Where the chunk whose length field starts at `at` ends (after its CRC), the four bytes of
// that field being there; nullopt for a length past PNG's limit of 2^31 - 1 bytes.
std::optional<std::size_t> pngChunkEnd(std::string_view png, std::size_t at);

// The file's chunks in order, IEND last; anything after IEND is not looked at. Fails
// (Failure::Failed, the reason in detail) for a file without the signature, a chunk that
// runs past the end of the file or past PNG's limit of 2^31 - 1 bytes, or no IEND.
Result<std::vector<PngChunk>> pngChunks(std::string_view png);

} // namespace vorn::image
