// The clipboard as Windows has it: the capture goes on as CF_DIB, the BMP without its
// 14-byte file header, and reads back byte for byte.
#include "tools/osutils.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

std::string readClipboardDib()
{
    std::string bytes;
    if (!OpenClipboard(nullptr))
        return bytes;
    if (HANDLE h = GetClipboardData(CF_DIB)) {
        if (const void* p = GlobalLock(h)) {
            bytes.assign(static_cast<const char*>(p), GlobalSize(h));
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return bytes;
}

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

} // namespace
