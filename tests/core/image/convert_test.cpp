// What a reply becomes, by its kind and the capture's options, without a link or a folder:
// the file's bytes or pixels, its extension, the BMP for the clipboard and the console's notices.
#include "core/image/bmpfiles.h"
#include "core/image/convert.h"
#include "core/image/pngencode.h"
#include "support/qtpixels.h"
#include "support/scope_simulator.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vorn::image::Converted;
using vorn::image::ConvertOptions;
using vorn::image::convertScreen;
using vorn::test::qtPixels;

// Encodes six pixels, each of a different colour, so any swapped, lost or shifted byte shows. With
// alpha set, the fourth bytes come out as 122, 14, 162, 54, 202 and 94: every pixel is partly
// transparent, and an inversion that touched alpha would change it.
std::string png(bool alpha)
{
    vorn::image::Pixels px;
    px.width = 3;
    px.height = 2;
    px.alpha = alpha;
    // 18 bytes without alpha, 24 with it, so the 8-bit counter never comes near its wrap at 256; a
    // much larger image would need a wider one.
    for (std::uint8_t i = 0; i < px.width * px.height * (alpha ? 4 : 3); ++i)
        px.rows.push_back(static_cast<std::uint8_t>(i * 37 + 11)); // no channel equals its neighbour
    return vorn::image::encodePng(px).value;
}

// The expected result is made by Qt, not by the code under test. The image comes by value, so the
// caller's own stays as it was, and InvertRgb leaves the alpha channel out.
QImage invertedRgb(QImage image)
{
    image.invertPixels(QImage::InvertRgb);
    return image;
}

const std::string kBmp = vorn::test::makeBmp({});
const std::string kRgb = png(false);
const std::string kRgba = png(true);
// The signature is whole, so the reply is taken for a PNG by its first bytes and fails only once
// its chunks are read.
const std::string kBrokenPng = std::string("\x89PNG\r\n\x1a\n", 8) + "not chunks";
const std::string kBrokenBmp = "BM and nothing a reader takes";

TEST(ConvertScreen, EachKindOfReplyWithEachOption)
{
    // Both makers hold a copy of what they expect: the table's checks run long after the
    // temporaries passed in here are gone.
    const auto sameBytes = [](const std::string& expected) {
        return [expected](const std::string& got) { return got == expected; };
    };
    // Two null QImages compare equal, so without the isNull check an unreadable expectation would
    // match an unreadable result. Pixels are compared, not bytes, where the PNG or BMP is newly
    // encoded and its exact bytes do not matter.
    const auto samePixels = [](const QImage& expected) {
        return [expected](const std::string& got) { return !expected.isNull() && qtPixels(got) == expected; };
    };
    const auto none = [](const std::string& got) { return got.empty(); };
    // A BMP reply gives the clipboard's BMP whether or not the clipboard was asked for; a PNG
    // reply gives one only with that option, since it has to be decoded first. A conversion that
    // fails falls back to the reply's own bytes and extension.
    const struct {
        const char* name;
        std::string reply;
        ConvertOptions options;
        std::string_view extension;
        std::function<bool(const std::string&)> file;
        std::function<bool(const std::string&)> bmp;
        std::vector<std::string> notices;
    } cases[] = {
        {"BMP", kBmp, {}, ".bmp", sameBytes(kBmp), sameBytes(kBmp), {}},
        {"BMP inverted", kBmp, {.invert = true}, ".bmp", sameBytes(vorn::image::invertColors(kBmp)),
         sameBytes(vorn::image::invertColors(kBmp)), {}},
        {"BMP as PNG", kBmp, {.png = true}, ".png", samePixels(qtPixels(kBmp)), sameBytes(kBmp), {}},
        {"BMP as PNG, inverted", kBmp, {.invert = true, .png = true}, ".png",
         samePixels(qtPixels(vorn::image::invertColors(kBmp))), sameBytes(vorn::image::invertColors(kBmp)), {}},
        {"BMP that cannot be read, as PNG", kBrokenBmp, {.png = true}, ".bmp", sameBytes(kBrokenBmp),
         sameBytes(kBrokenBmp), {"cannot make a PNG of the screen"}},
        {"PNG", kRgb, {}, ".png", sameBytes(kRgb), none, {}},
        {"PNG for the clipboard", kRgb, {.clipboard = true}, ".png", sameBytes(kRgb), samePixels(qtPixels(kRgb)), {}},
        {"PNG inverted", kRgb, {.invert = true}, ".png", samePixels(invertedRgb(qtPixels(kRgb))), none, {}},
        {"PNG with alpha, inverted: colours only", kRgba, {.invert = true, .clipboard = true}, ".png",
         samePixels(invertedRgb(qtPixels(kRgba))), [](const std::string& bmp) { return !bmp.empty(); }, {}},
        {"PNG that cannot be read", kBrokenPng, {.invert = true, .clipboard = true}, ".png", sameBytes(kBrokenPng),
         none, {"cannot read the PNG screen", "cannot copy the screen to the clipboard: its PNG cannot be read"}},
        {"JPEG", vorn::test::scopeScreenJpeg(), {.invert = true, .png = true, .clipboard = true}, ".jpg",
         sameBytes(vorn::test::scopeScreenJpeg()), none,
         {"cannot invert a JPEG screen: saved as it came", "cannot copy a JPEG screen to the clipboard"}},
        {"anything else", "hello", {.invert = true}, ".bin", sameBytes("hello"), none,
         {"the screen is not a BMP, PNG or JPEG image: saved as it came, as .bin",
          "cannot invert a screen of unknown format: saved as it came"}},
    };
    for (const auto& c : cases) {
        const Converted out = convertScreen(c.reply, c.options);
        EXPECT_EQ(out.extension, c.extension) << c.name;
        EXPECT_TRUE(c.file(out.file())) << c.name;
        EXPECT_TRUE(c.bmp(out.bmp)) << c.name;
        // Stops here on a difference, because the loop below indexes the notices by the expected
        // count.
        ASSERT_EQ(out.notices.size(), c.notices.size()) << c.name;
        // Only the start of each notice is compared: some go on with a reason in brackets, which
        // depends on the reader.
        for (std::size_t i = 0; i < c.notices.size(); ++i)
            EXPECT_TRUE(out.notices[i].starts_with(c.notices[i])) << c.name << ": " << out.notices[i];
    }
}

// Alpha is no colour: it comes through an inversion as it was.
TEST(ConvertScreen, InvertingKeepsEachPixelsAlpha)
{
    const QImage before = qtPixels(kRgba);
    const QImage after = qtPixels(convertScreen(kRgba, {.invert = true}).file());
    // Must hold before the loop, which reads both images at the coordinates of the first.
    ASSERT_EQ(after.size(), before.size());
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            EXPECT_EQ(qAlpha(after.pixel(x, y)), qAlpha(before.pixel(x, y))) << x << "," << y;
}

} // namespace
