// The clipboard as Windows has it: the capture goes on as CF_DIB, the BMP without its
// 14-byte file header, and reads back byte for byte.
#include "support/clipboarddib.h"
#include "tools/osutils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn::test::readClipboardDib;

TEST(WindowsClipboard, TheCaptureReadsBackAsTheSameDib)
{
    // A 2 x 2, 24-bit BMP: file header, information header, two padded rows.
    std::string bmp = "BM";
    bmp += std::string("\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 12);
    bmp += std::string("\x28\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00", 16);
    bmp += std::string(24, '\0');
    bmp += std::string("\x00\x00\xff\xff\xff\xff\x00\x00\x00\x00\xff\x00\xff\x00\x00\x00", 16);
    vorn::BMPRawDataToClipBoard(bmp);
    const std::string dib = readClipboardDib();
    ASSERT_GE(dib.size(), bmp.size() - 14) << "the system may round the block up, never down";
    EXPECT_EQ(dib.substr(0, bmp.size() - 14), bmp.substr(14));
}

// The system would take any bytes as CF_DIB; what is no bitmap is refused before the
// clipboard is touched.
TEST(WindowsClipboard, BytesThatAreNoBitmapAreRefusedAndTheClipboardKept)
{
    std::string bmp = "BM";
    bmp += std::string("\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 12);
    bmp += std::string("\x28\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00", 16);
    bmp += std::string(24 + 16, '\0');
    vorn::BMPRawDataToClipBoard(bmp);
    for (const std::string& bad : {std::string(200, 'x'), bmp.substr(0, 14 + 39), std::string("BM")})
        EXPECT_THROW(vorn::BMPRawDataToClipBoard(bad), vorn::ClipboardError) << bad.size() << " bytes";
    EXPECT_EQ(readClipboardDib().substr(0, bmp.size() - 14), bmp.substr(14));
}

} // namespace
