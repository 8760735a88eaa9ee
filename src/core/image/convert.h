#pragma once
// What an instrument's screen reply becomes: the file's bytes, its extension, the screen as
// a BMP for the clipboard, and the lines that tell of what could not be done. No link and
// no folder: the capture fetches before and saves after.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::image {

// Bytes at the front of a BMP that inversion leaves as they are.
inline constexpr std::size_t kInvertKeep = 65;

// Every byte from offset 65 on becomes 255 - b; shorter input comes back unchanged.
std::string invertColors(std::string data);

struct ConvertOptions {
    bool invert = false;    // the screen's colours inverted
    bool png = false;       // a BMP screen saved as a PNG of the same pixels
    bool clipboard = false; // the screen wanted as a BMP for the clipboard
};

struct Converted {
    // The screen as a BMP, inverted when asked: a BMP screen itself (also when the file is
    // its PNG), or one made of a PNG screen's pixels when the clipboard wants it; empty
    // when none can be made.
    std::string bmp;
    // ".bmp" (the file is `bmp`), ".png", ".jpg" or ".bin".
    std::string_view extension;
    // For the console, in order: what could not be done, and what was done instead.
    std::vector<std::string> notices;

    const std::string& file() const { return extension == ".bmp" ? bmp : other_; }

private:
    friend Converted convertScreen(std::string reply, const ConvertOptions& options);
    std::string other_; // the file's bytes, unless it is the BMP
};

// By what the reply is (its first bytes):
// - BMP: inverted when asked, made a PNG when asked (saved as the BMP, with a notice, when
//   its pixels cannot be read or encoded);
// - PNG: as it came, or, inverted when asked, its pixels inverted (alpha kept) and encoded
//   again; read into a BMP when the clipboard wants it; saved as it came, with a notice,
//   when it cannot be read;
// - JPEG (".jpg") and anything else (".bin", with a notice): as it came; inverting and
//   the clipboard are refused with a notice each.
Converted convertScreen(std::string reply, const ConvertOptions& options);

} // namespace vorn::image
