/*
 * Tests the bitmap, clipboard and file-opening helpers against files built in memory. Bitmaps come
 * from Qt's own writer or, for layouts picked field by field, from bmpFile(). They go through
 * PackedDib(), BmpFileOfPackedDib() and BMPRawDataToClipBoard(), and the result is compared with
 * the source bytes or with the image Qt reads from the same file. Opening a file is observed
 * through a ViewerCatcher. The clipboard is shared by the tests, so those that read it back put
 * their own content there first.
 */
#include "tools/osutils.h"

#include "support/viewercatcher.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

std::string bmpOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

// Each channel steps differently with x and y, so swapped channels or shifted rows show up: pixel
// (1, 1) is red 40, green 70, blue 26.
QImage sample(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 40 % 256, y * 70 % 256, (x + y) * 13 % 256));
    return img;
}

TEST(PackedDib, IsTheFileWithoutItsFourteenByteHeader)
{
    const std::string file = bmpOf(sample(3, 2));
    ASSERT_EQ(file.substr(0, 2), "BM");
    const std::string_view dib = vorn::PackedDib(file);
    EXPECT_EQ(dib.size(), file.size() - 14);
    EXPECT_EQ(dib, std::string_view(file).substr(14));
    // Four bytes are fewer than the file header alone, which has to give an empty result and not a
    // read past the end.
    EXPECT_TRUE(vorn::PackedDib("BM12").empty());
}

TEST(Clipboard, HoldsTheImageAfterTheCopyAndNothingElse)
{
    // Gives the last check something to find if the copy only added to the clipboard.
    QGuiApplication::clipboard()->setText("earlier text");
    const QImage img = sample(5, 4); // odd width: rows are padded in the DIB
    vorn::BMPRawDataToClipBoard(bmpOf(img));
    const QImage got = QGuiApplication::clipboard()->image();
    ASSERT_EQ(got.size(), img.size());
    // The mask drops the top byte, which holds alpha and not colour.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            EXPECT_EQ(got.pixel(x, y) & 0xffffff, img.pixel(x, y) & 0xffffff) << x << "," << y;
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText()) << "earlier content is gone";
}

// A bitmap file of one of the layouts the clipboard may be handed: colour masks after a
// 40-byte header or inside a larger one, or a colour table of 2, 16 or 256 entries (or
// as many as the header says). The pixels are a pattern that shows any shift.
struct DibLayout {
    const char* name;
    std::uint16_t bits;
    std::uint32_t compression;            // 0: BI_RGB, 3: BI_BITFIELDS
    std::uint32_t headerSize;             // 40, or 124 with the masks inside
    std::uint32_t colours = 0;            // the header's colour count; 0: 2^bits for a table
    std::array<std::uint32_t, 3> masks{}; // red, green, blue
};

// Little-endian, as BMP fields are: 0x1234 is appended as 34 12.
void put16(std::string& b, std::uint16_t v) { b.append({char(v & 0xff), char(v >> 8)}); }
void put32(std::string& b, std::uint32_t v)
{
    put16(b, static_cast<std::uint16_t>(v & 0xffff));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

std::string bmpFile(const DibLayout& l, int w, int h)
{
    // Only depths up to 8 bits have a table: 8 bits with a count of 20 gives 20 entries, with 0
    // gives 256.
    const std::uint32_t table = l.bits <= 8 ? (l.colours ? l.colours : 1u << l.bits) : 0;
    // With a 40-byte header the masks follow it as three extra words; a larger header has them
    // inside, so they must not be written twice.
    const bool maskWords = l.compression == 3 && l.headerSize == 40;
    std::string dib;
    put32(dib, l.headerSize);
    put32(dib, static_cast<std::uint32_t>(w));
    put32(dib, static_cast<std::uint32_t>(h));
    put16(dib, 1);
    put16(dib, l.bits);
    put32(dib, l.compression);
    // Rows are padded to whole 4-byte words: 61 pixels of 24 bits take 183 bytes, and the stride
    // is 184.
    const int stride = (w * l.bits + 31) / 32 * 4;
    put32(dib, static_cast<std::uint32_t>(stride * h));
    put32(dib, 2835);
    put32(dib, 2835);
    put32(dib, l.colours);
    put32(dib, 0);
    if (l.headerSize > 40) {
        for (std::uint32_t m : l.masks)
            put32(dib, m);
        put32(dib, 0);          // no alpha
        put32(dib, 0x73524742); // sRGB
    }
    // Zeroes the remaining fields of a 124-byte header, of which 60 bytes are written by now; a
    // 40-byte one is already full.
    dib.resize(l.headerSize, '\0');
    if (maskWords)
        for (std::uint32_t m : l.masks)
            put32(dib, m);
    // Entries lie in the file as blue, green, red, zero; entry 1 is ca 5b 25 00. The odd factors
    // keep all 256 entries different in every channel.
    for (std::uint32_t i = 0; i < table; ++i)
        put32(dib, (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i * 53 % 256));
    for (int y = 0; y < h; ++y) {
        std::string row(static_cast<std::size_t>(stride), '\0');
        for (int x = 0; x < w; ++x) {
            // The remainder keeps each index inside a short table: with 5 colours, x = 2 and y = 1
            // give 11 % 5 = 1.
            const std::uint32_t v = table ? static_cast<std::uint32_t>(x * 3 + y * 5) % table
                                          : static_cast<std::uint32_t>(x * 0x2f3a17 + y * 0x61c4b9 + 0x135791);
            const int bit = x * l.bits;
            // Below 8 bits the leftmost pixel takes the highest bits of its byte: at 4 bits, x = 0
            // is shifted by 4 and x = 1 by 0.
            if (l.bits < 8)
                row[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(v << (8 - l.bits - bit % 8));
            else
                for (int k = 0; k < l.bits / 8; ++k)
                    row[static_cast<std::size_t>(bit / 8 + k)] = static_cast<char>(v >> (8 * k));
        }
        dib += row;
    }
    std::string file = "BM";
    put32(file, static_cast<std::uint32_t>(14 + dib.size()));
    put32(file, 0);
    // The offset of the pixels is the file size less the pixel bytes, so it covers headers, masks
    // and table alike. For table8of20 at 7 x 5 that is 174 - 40 = 134, or 14 + 40 + 80.
    put32(file, static_cast<std::uint32_t>(14 + dib.size()) - static_cast<std::uint32_t>(stride * h));
    return file + dib;
}

class ClipboardLayouts : public ::testing::TestWithParam<DibLayout> {};

// Qt only seeks forward to the bits: an offset short of them goes unseen on the clipboard,
// so the rebuilt file is also compared byte for byte.
TEST_P(ClipboardLayouts, TheFileRebuiltFromThePackedDibIsTheFile)
{
    // The packed DIB has lost the pixel offset along with the file header, so the rebuilding has
    // to derive it from the header size, masks and colour count.
    const std::string file = bmpFile(GetParam(), 7, 5);
    EXPECT_EQ(vorn::BmpFileOfPackedDib(vorn::PackedDib(file)), file);
}

TEST_P(ClipboardLayouts, HoldWhatTheWholeFileShows)
{
    const DibLayout& l = GetParam();
    const std::string file = bmpFile(l, 61, 40); // odd width: rows are padded
    // Qt's reading of the complete file is the reference; converting both sides to RGB32 compares
    // colours, whatever format each image arrived in.
    const QImage want = QImage::fromData(QByteArray::fromStdString(file), "BMP").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(want.isNull()) << "the fixture is no bitmap Qt reads";
    vorn::BMPRawDataToClipBoard(file);
    const QImage got = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), want.size());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            ASSERT_EQ(got.pixel(x, y), want.pixel(x, y)) << "first wrong pixel at " << x << "," << y;
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Bitmaps, ClipboardLayouts,
                         ::testing::Values(DibLayout{"rgb24", 24, 0, 40},
                                           DibLayout{"masks32", 32, 3, 40, 0, {0x000000ff, 0x0000ff00, 0x00ff0000}},
                                           DibLayout{"masks16", 16, 3, 40, 0, {0xf800, 0x07e0, 0x001f}},
                                           DibLayout{
                                               "masks32InHeader", 32, 3, 124, 0, {0x0000ff00, 0x00ff0000, 0xff000000}},
                                           DibLayout{"table8", 8, 0, 40}, DibLayout{"table8of20", 8, 0, 40, 20},
                                           DibLayout{"table4", 4, 0, 40}, DibLayout{"table4of5", 4, 0, 40, 5},
                                           DibLayout{"table1", 1, 0, 40}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Clipboard, BytesThatAreNoImageAreAnError)
{
    // The header promises 256 entries, 1024 bytes, but only 100 bytes of them remain and no
    // pixels.
    const std::string shortDib = bmpFile({"table8", 8, 0, 40}, 4, 4).substr(0, 14 + 40 + 100); // table cut off
    EXPECT_EQ(vorn::BmpFileOfPackedDib(vorn::PackedDib(shortDib)), "");
    EXPECT_THROW(vorn::BMPRawDataToClipBoard(shortDib), vorn::ClipboardError);
    EXPECT_THROW(vorn::BMPRawDataToClipBoard("BM not an image at all"), vorn::ClipboardError);
    EXPECT_THROW(vorn::BMPRawDataToClipBoard(""), vorn::ClipboardError);
}

TEST(OpenFileInSystem, HandsOverExactlyThatPath)
{
    vorn::test::ViewerCatcher catcher;
    // Spaces, brackets and non-ASCII characters would show any quoting, escaping or encoding
    // damage on the way to the viewer.
    const QString path = "/tmp/a dir [1]/示波器 (2).bmp";
    vorn::OpenFileInSystem(std::filesystem::path(path.toStdU16String()));
    EXPECT_EQ(catcher.opened(), QStringList{path});
}

} // namespace
