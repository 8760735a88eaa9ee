#include "core/image/pngchunks.h"

#include "core/bigendian.h"

#include <cstdint>

namespace vorn::image {
namespace {

constexpr std::uint32_t kMaxChunk = 0x7fffffff;

} // namespace

Result<std::vector<PngChunk>> pngChunks(std::string_view png)
{
    const auto refuse = [](std::string why) {
        return failed<std::vector<PngChunk>>(Failure::Failed, {}, std::move(why));
    };
    if (!png.starts_with(kPngSignature))
        return refuse("not a PNG file");
    std::vector<PngChunk> chunks;
    for (std::size_t at = kPngSignature.size();;) {
        if (png.size() - at < 12)
            return refuse("the file ends before its IEND chunk");
        const std::uint32_t length = be::read(png, at, 4);
        if (length > kMaxChunk || png.size() - at - 12 < length)
            return refuse("a chunk runs past the end of the file");
        chunks.push_back({at, png.substr(at + 4, 4)});
        if (chunks.back().type == "IEND")
            return chunks;
        at += 12 + std::size_t{length};
    }
}

} // namespace vorn::image
