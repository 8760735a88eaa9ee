#pragma once
// The text chunks of a PNG file (tEXt, zTXt and iTXt, before and after the image data) as
// libpng reads them: what any PNG tool would show.

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace vorn::test {

namespace detail {
struct PngSource {
    std::string_view in;
};

inline void readPngBytes(png_structp png, png_bytep data, std::size_t size)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (size > src->in.size())
        png_error(png, "the file ends early");
    std::memcpy(data, src->in.data(), size);
    src->in.remove_prefix(size);
}

// Fills texts (keyword to text); false when libpng refuses the file. No object with a
// destructor lives in this frame, which libpng may leave by longjmp.
inline bool readPngTexts(std::string_view file, std::map<std::string, std::string>& texts)
{
    PngSource src{file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, readPngBytes);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < count; ++i)
        texts[text[i].key] = std::string(text[i].text, text[i].itxt_length ? text[i].itxt_length : text[i].text_length);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
} // namespace detail

// Empty, and failed set, when libpng refuses the file.
inline std::map<std::string, std::string> pngTexts(std::string_view file, bool* failed = nullptr)
{
    std::map<std::string, std::string> texts;
    const bool ok = detail::readPngTexts(file, texts);
    if (failed)
        *failed = !ok;
    return texts;
}

} // namespace vorn::test
