// The palette step: an opaque screen of few colours becomes a palette image of the fewest
// bits, at every boundary of the bit depths, with the same pixels as Qt sees them.
#include "core/image/palette.h"
#include "core/image/pngencode.h"
#include "support/qtpixels.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int kPalette = 3, kRgb = 2; // PNG colour types

// colours distinct colours, one per pixel across, in three identical rows.
vorn::image::Pixels rgbOf(int colours)
{
    vorn::image::Pixels px;
    px.width = static_cast<std::uint32_t>(colours);
    px.height = 3;
    for (std::uint32_t y = 0; y < px.height; ++y)
        for (int i = 0; i < colours; ++i)
            px.rows.insert(px.rows.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 200});
    return px;
}

TEST(Palette, TheFewestBitsAtEveryBoundary)
{
    const struct {
        int colours;
        int depth;
        int type;
    } cases[] = {
        {1, 1, kPalette},  {2, 1, kPalette},  {3, 2, kPalette},   {4, 2, kPalette},   {5, 4, kPalette},
        {16, 4, kPalette}, {17, 8, kPalette}, {256, 8, kPalette}, {257, 8, kRgb},
    };
    for (const auto& c : cases) {
        const vorn::image::Pixels rgb = rgbOf(c.colours);
        const auto png = vorn::image::encodePng(rgb);
        ASSERT_TRUE(png.ok()) << c.colours << ": " << png.detail;
        ASSERT_GT(png.value.size(), 25u);
        EXPECT_EQ(png.value[24], c.depth) << c.colours << " colours: bit depth";
        EXPECT_EQ(png.value[25], c.type) << c.colours << " colours: colour type";
        const QImage image = vorn::test::qtPixels(png.value);
        ASSERT_EQ(image.width(), c.colours);
        for (int x = 0; x < c.colours; ++x)
            ASSERT_EQ(image.pixel(x, 2), qRgb(x & 0xff, x >> 8, 200)) << c.colours << " colours, x " << x;
    }
}

TEST(Palette, LeavesAlphaAndPaletteImagesAlone)
{
    vorn::image::Pixels alpha = rgbOf(1);
    alpha.alpha = true;
    alpha.rows.assign(alpha.rowBytes() * alpha.height, 0xff);
    EXPECT_FALSE(vorn::image::withPalette(alpha));
    vorn::image::Pixels indexed;
    indexed.width = indexed.height = 1;
    indexed.palette = {{1, 2, 3}};
    indexed.rows = {0};
    EXPECT_FALSE(vorn::image::withPalette(indexed));
}

} // namespace
