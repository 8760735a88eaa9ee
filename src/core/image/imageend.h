#pragma once
// Where a bare image ends, found as its bytes arrive: a screen sent with no length header
// ends where its own format says, never where the data happens to stop. Strict and bounded:
// a header that contradicts itself or states more than kMaxBareImage fails at once.

#include "core/image/screenformat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::image {

// The most a screen without a length header may hold (a 4K screen at 32 bits is 33 MB).
inline constexpr std::size_t kMaxBareImage = 256u << 20;

class ImageEnd {
public:
    enum class State { More, Ended, Bad };

    // For a reply that screenFormatOf calls Bmp, Png or Jpeg; any other fails at once.
    explicit ImageEnd(ScreenFormat format) : format_(format) {}

    // `image` is the image from its first byte as far as it has come: each call sees the
    // bytes of the one before with more after them. Work already done is not repeated.
    State advance(std::string_view image);

    // Ended: the image's length; bytes after it are not part of it.
    std::size_t end() const { return end_; }
    // The length the header states (a BMP's file size), once known; 0 while unknown.
    std::size_t stated() const { return stated_; }
    // Bad: why, in a few words.
    const std::string& why() const { return why_; }

private:
    State bmp(std::string_view image);
    State png(std::string_view image);
    State jpeg(std::string_view image);
    State ended(std::size_t at);
    State bad(std::string why);

    ScreenFormat format_;
    State state_ = State::More;
    std::size_t at_ = 0; // PNG: the next chunk; JPEG: the next marker or the scan position
    bool scanning_ = false; // JPEG: inside entropy-coded data
    std::size_t end_ = 0;
    std::size_t stated_ = 0;
    std::string why_;
};

} // namespace vorn::image
