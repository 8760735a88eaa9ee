// Where a bare image ends (image/imageend.h), found as its bytes arrive: fed in pieces of
// the input's choosing, the reader must come to the same verdict and the same end as when
// it sees the whole input at once, never end past what it was given, and keep to its cap.
//
// Input layout:
//   byte 0      the piece size (0: one byte at a time)
//   the rest    the image, from its first byte

#include "core/image/imageend.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = std::max<std::size_t>(1, static_cast<std::uint8_t>(input[0]));
    const std::string_view image = input.substr(1);
    const vorn::image::ScreenFormat format = vorn::image::screenFormatOf(image);
    if (format == vorn::image::ScreenFormat::Unknown)
        return 0;

    vorn::image::ImageEnd whole(format);
    const auto verdict = whole.advance(image);

    vorn::image::ImageEnd pieces(format);
    auto state = vorn::image::ImageEnd::State::More;
    for (std::size_t have = std::min(piece, image.size());; have = std::min(have + piece, image.size())) {
        state = pieces.advance(image.substr(0, have));
        if (state != vorn::image::ImageEnd::State::More || have == image.size())
            break;
    }
    check(state == verdict);
    if (verdict == vorn::image::ImageEnd::State::Ended) {
        check(pieces.end() == whole.end());
        check(whole.end() <= image.size() && whole.end() <= vorn::image::kMaxBareImage);
        check(whole.stated() == 0 || whole.stated() == whole.end());
    }
    return 0;
}
