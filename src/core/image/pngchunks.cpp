#include "core/image/pngchunks.h"

#include "core/bigendian.h"

#include <cstdint>

namespace vorn::image {
namespace {

constexpr std::uint32_t kMaxChunk = 0x7fffffff;

} // namespace

std::optional<std::size_t> pngChunkEnd(std::string_view png, std::size_t at)
{
    const std::uint32_t length = be::read(png, at, 4);
    if (length > kMaxChunk)
        return std::nullopt;
    return at + 12 + std::size_t{length};
}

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
        const auto end = pngChunkEnd(png, at);
        if (!end || *end > png.size())
            return refuse("a chunk runs past the end of the file");
        chunks.push_back({at, png.substr(at + 4, 4)});
        if (chunks.back().type == "IEND")
            return chunks;
        at = *end;
    }
}

} // namespace vorn::image
