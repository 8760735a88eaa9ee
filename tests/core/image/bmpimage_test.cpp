// The BMP reader and the PNG encoder together: each BMP kind becomes a PNG that Qt decodes
// to exactly the pixels it decodes from the BMP (a palette one of the same depth, or of the
// fewest bits for a direct-colour one of few colours); damaged or unsupported BMPs are refused.
#include "core/image/bmpimage.h"
#include "core/image/pngencode.h"
#include "core/image/bmpfiles.h"
#include "support/qtpixels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn::test::BmpLayout;
using vorn::test::makeBmp;
using vorn::test::putLe;
using vorn::test::qtPixels;

constexpr int kPalette = 3, kRgb = 2, kRgba = 6; // PNG colour types

TEST(BmpToPng, EveryKindKeepsQtsPixels)
{
    const struct {
        const char* name;
        BmpLayout bmp;
        int pngDepth;
        int pngType;
    } cases[] = {
        {"1 bit, odd width", {.bits = 1, .width = 13, .height = 4}, 1, kPalette},
        {"1 bit, more colours listed than it indexes", {.bits = 1, .width = 9, .height = 2, .colours = 4}, 1, kPalette},
        {"4 bits", {.bits = 4, .width = 7, .height = 3}, 4, kPalette},
        {"4 bits, five colours", {.bits = 4, .width = 7, .height = 3, .colours = 5}, 4, kPalette},
        {"8 bits", {.bits = 8, .width = 3, .height = 5}, 8, kPalette},
        {"8 bits, top-down, 20 colours", {.bits = 8, .width = 6, .height = -4, .colours = 20}, 8, kPalette},
        {"8 bits, pixels after a gap", {.bits = 8, .width = 5, .height = 2, .gap = 10}, 8, kPalette},
        {"16 bits 5-5-5", {.bits = 16, .width = 5, .height = 3}, 4, kPalette},
        {"16 bits 5-6-5 bit fields",
         {.bits = 16, .width = 5, .height = 3, .compression = 3, .masks = {0xf800, 0x07e0, 0x001f}},
         4,
         kPalette},
        {"16 bits 4-4-4-4 in a V4 header",
         {.bits = 16,
          .width = 3,
          .height = 3,
          .compression = 3,
          .infoSize = 108,
          .masks = {0x0f00, 0x00f0, 0x000f, 0xf000}},
         8,
         kRgba},
        {"24 bits, padded rows", {.bits = 24, .width = 5, .height = 3}, 4, kPalette},
        {"24 bits, top-down, one column", {.bits = 24, .width = 1, .height = -7}, 4, kPalette},
        {"32 bits: the fourth byte is no alpha", {.bits = 32, .width = 4, .height = 3}, 4, kPalette},
        {"32 bits, bit fields in another order",
         {.bits = 32, .width = 4, .height = 3, .compression = 3, .masks = {0xff, 0xff00, 0xff0000}},
         4,
         kPalette},
        {"32 bits, a V5 header's alpha",
         {.bits = 32, .width = 4, .height = -3, .infoSize = 124, .masks = {0xff0000, 0xff00, 0xff, 0xff000000}},
         8,
         kRgba},
        {"32 bits, a V4 header's bit fields",
         {.bits = 32,
          .width = 3,
          .height = 2,
          .compression = 3,
          .infoSize = 108,
          .masks = {0xff00, 0xff0000, 0xff000000, 0xff}},
         8,
         kRgba},
        // More than 256 colours: no palette.
        {"24 bits, 289 colours", {.bits = 24, .width = 17, .height = 17}, 8, kRgb},
        {"16 bits 5-6-5, 289 colours",
         {.bits = 16, .width = 17, .height = -17, .compression = 3, .masks = {0xf800, 0x07e0, 0x001f}},
         8,
         kRgb},
        {"32 bits, 289 colours", {.bits = 32, .width = 17, .height = 17}, 8, kRgb},
        {"24 bits in a V4 header", {.bits = 24, .width = 3, .height = 2, .infoSize = 108}, 4, kPalette},
    };
    for (const auto& c : cases) {
        const std::string bmp = makeBmp(c.bmp);
        const auto pixels = vorn::image::readBmp(bmp);
        ASSERT_TRUE(pixels.ok()) << c.name << ": " << pixels.detail;
        const auto png = vorn::image::encodePng(pixels.value);
        ASSERT_TRUE(png.ok()) << c.name << ": " << png.detail;
        const QImage want = qtPixels(bmp);
        ASSERT_FALSE(want.isNull()) << c.name << ": Qt reads the BMP";
        EXPECT_EQ(qtPixels(png.value), want) << c.name;
        // The IHDR chunk: bit depth and colour type.
        ASSERT_GT(png.value.size(), 25u);
        EXPECT_EQ(png.value[24], c.pngDepth) << c.name;
        EXPECT_EQ(png.value[25], c.pngType) << c.name;
    }
}

// Each with the start of the reason it is refused for; none is read past its end.
TEST(BmpToPng, DamagedOrUnsupportedBmpsAreRefused)
{
    const std::string good = makeBmp({.bits = 24, .width = 5, .height = 3});
    std::string rle = makeBmp({.bits = 8, .width = 4, .height = 4});
    putLe(rle, 30, 1);
    std::string pngInside = good;
    putLe(pngInside, 30, 5);
    std::string zeroWide = good;
    putLe(zeroWide, 18, 0);
    std::string flat = good;
    putLe(flat, 22, 0);
    std::string huge = good;
    putLe(huge, 18, 100000);
    putLe(huge, 22, 100000);
    std::string wideRow = good; // 2^28 pixels of 32 bits: a gigabyte a row, claimed in 60 bytes
    putLe(wideRow, 18, 1u << 28);
    putLe(wideRow, 22, 1);
    putLe(wideRow, 28, 32, 2);
    std::string badIndex = makeBmp({.bits = 8, .width = 3, .height = 2, .colours = 4});
    badIndex.back() = static_cast<char>(200); // a row's padding byte: no pixel
    ASSERT_TRUE(vorn::image::readBmp(badIndex).ok());
    badIndex[badIndex.size() - 2] = static_cast<char>(4);
    std::string manyColours = makeBmp({.bits = 8, .width = 4, .height = 2});
    putLe(manyColours, 46, 257);
    std::string allBits =
        makeBmp({.bits = 32, .width = 2, .height = 2, .compression = 3, .masks = {0xffffffff, 0xff00, 0xff}});
    std::string os2 = good;
    putLe(os2, 14, 12);
    std::string twoPlanes = good;
    putLe(twoPlanes, 26, 2, 2);
    std::string fiveBits = good;
    putLe(fiveBits, 28, 5, 2);
    std::string farPixels = good;
    putLe(farPixels, 10, 0xfffffff0);

    const struct {
        const char* name;
        std::string bmp;
        std::string reason;
    } cases[] = {
        {"empty", "", "not a BMP file"},
        {"not BM", "XM" + good.substr(2), "not a BMP file"},
        {"cut in the header", good.substr(0, 30), "cut off in its header"},
        {"cut in the palette", makeBmp({.bits = 8, .width = 4, .height = 2}).substr(0, 60), "cut off in its palette"},
        {"cut in the masks", allBits.substr(0, 60), "cut off in its colour masks"},
        {"cut in the pixels", good.substr(0, good.size() - 1), "cut off in its pixels"},
        {"pixels past the end", farPixels, "cut off in its pixels"},
        {"run-length encoded", rle, "run-length encoded"},
        {"PNG inside", pngInside, "a JPEG or PNG inside"},
        {"zero width", zeroWide, "a size of 0 x 3"},
        {"zero height", flat, "a size of 5 x 0"},
        {"huge", huge, "too large"},
        {"a gigabyte row", wideRow, "cut off in its pixels"},
        {"a palette index out of range", badIndex, "a palette index out of range"},
        {"257 colours", manyColours, "a palette of 257 colours"},
        {"a mask of all bits", allBits, "a colour mask of all bits"},
        {"an OS/2 header", os2, "an info header of 12 bytes"},
        {"two planes", twoPlanes, "more than one plane"},
        {"5 bits", fiveBits, "5 bits per pixel"},
    };
    for (const auto& c : cases) {
        const auto pixels = vorn::image::readBmp(c.bmp);
        EXPECT_EQ(pixels.why, vorn::Failure::Failed) << c.name;
        EXPECT_TRUE(pixels.detail.starts_with(c.reason)) << c.name << ": " << pixels.detail;
    }
}

} // namespace
