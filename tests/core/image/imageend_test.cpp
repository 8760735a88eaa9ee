// Where a bare image ends, fed as its bytes arrive: markers inside a JPEG's scan are its
// data, and only the EOI after them ends it.

#include "core/image/imageend.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn::image::ImageEnd;
using vorn::image::ScreenFormat;

// Feeds the image one more byte at a time, as a link that brings one byte a read.
ImageEnd byteByByte(std::string_view image, ScreenFormat format)
{
    ImageEnd end(format);
    for (std::size_t n = 1; n <= image.size() && end.advance(image.substr(0, n)) == ImageEnd::State::More; ++n) {
    }
    return end;
}

TEST(ImageEnd, ARestartMarkerInsideAJpegScanIsNotItsEnd)
{
    const std::string head = std::string("\xff\xd8\xff\xe0\x00\x04JF", 8) + std::string("\xff\xda\x00\x02", 4);
    const std::string eoi("\xff\xd9", 2);
    for (int rst = 0xd0; rst <= 0xd7; ++rst) {
        SCOPED_TRACE("RST" + std::to_string(rst - 0xd0));
        const std::string scan = std::string("\x12\x34\xff", 3) + static_cast<char>(rst) + "\x56\x78";
        const std::string jpeg = head + scan + eoi;
        const std::string reply = jpeg + "\r\n";
        ImageEnd whole(ScreenFormat::Jpeg);
        ASSERT_EQ(whole.advance(reply), ImageEnd::State::Ended) << whole.why();
        EXPECT_EQ(whole.end(), jpeg.size());
        const ImageEnd cut = byteByByte(reply, ScreenFormat::Jpeg);
        EXPECT_EQ(cut.end(), jpeg.size()) << "byte by byte: " << cut.why();
    }
}

} // namespace
