// A PNG screen read into pixels, for every colour type and depth Qt writes, against Qt's own
// reading; and the BMP the clipboard gets made from those pixels.
#include "core/image/bmpencode.h"
#include "core/image/pngdecode.h"
#include "support/qtpixels.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn::image::Pixels;
using vorn::test::qtPixels;

std::string pngOf(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return buffer.data().toStdString();
}

QImage imageOf(const Pixels& px)
{
    return QImage(px.rows.data(), static_cast<int>(px.width), static_cast<int>(px.height),
                  static_cast<qsizetype>(px.rowBytes()), px.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888)
        .convertToFormat(QImage::Format_ARGB32);
}

// Odd sizes, so that rows of every depth end inside a byte; colours, greys and some alpha.
QImage sample()
{
    QImage image(37, 11, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(0, 0, 20, 11, QColor(200, 30, 60));
    p.fillRect(20, 0, 17, 6, QColor(10, 220, 90, 128));
    p.fillRect(5, 6, 25, 5, Qt::white);
    return image;
}

TEST(ReadPng, EveryColourTypeGivesQtsPixels)
{
    const struct {
        const char* name;
        QImage::Format format;
        bool alpha;
    } cases[] = {
        {"1-bit", QImage::Format_Mono, false},        {"palette with transparency", QImage::Format_Indexed8, true},
        {"grey", QImage::Format_Grayscale8, false},   {"16-bit grey", QImage::Format_Grayscale16, false},
        {"RGB", QImage::Format_RGB888, false},        {"RGBA", QImage::Format_ARGB32, true},
        {"16-bit RGBA", QImage::Format_RGBA64, true},
    };
    for (const auto& c : cases) {
        const std::string png = pngOf(sample().convertToFormat(c.format));
        const auto read = vorn::image::readPng(png);
        ASSERT_TRUE(read.ok()) << c.name << " " << read.detail;
        EXPECT_EQ(read.value.alpha, c.alpha) << c.name;
        EXPECT_EQ(imageOf(read.value), qtPixels(png)) << c.name;
        // The clipboard's BMP: the same colours, opaque.
        EXPECT_EQ(qtPixels(vorn::image::encodeBmp(read.value)).convertToFormat(QImage::Format_RGB32),
                  imageOf(read.value).convertToFormat(QImage::Format_RGB32))
            << c.name;
    }
}

// A chunk's length is the sender's word; libpng would set aside what it claims before
// finding the file far shorter.
TEST(ReadPng, AChunkThatClaimsMoreThanTheFileHoldsIsRefusedBeforeLibpngReadsIt)
{
    const std::string png = pngOf(sample());
    const std::string lying = png.substr(0, 33) + std::string("\x66\x00\x00\x0ftEXt", 8) + "Source" + png.substr(33);
    const auto read = vorn::image::readPng(lying);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.detail, "a chunk runs past the end of the file");
}

TEST(ReadPng, WhatIsNoWholePngIsRefusedWithLibpngsReason)
{
    const std::string png = pngOf(sample());
    std::string badCrc = png;
    badCrc[29] = static_cast<char>(badCrc[29] ^ 1); // IHDR's CRC
    for (const std::string& file :
         {std::string(), png.substr(0, 8), png.substr(0, png.size() / 2), badCrc, "BM" + png.substr(2)}) {
        const auto read = vorn::image::readPng(file);
        EXPECT_FALSE(read.ok()) << file.size();
        EXPECT_FALSE(read.detail.empty());
    }
}

// A small file may inflate to gigabytes: a side beyond any screen's is refused from the
// header, before a row is inflated.
TEST(ReadPng, ASideLongerThanAnyScreensIsRefused)
{
    for (const int side : {16384, 16385, 100000}) {
        const std::string wide = pngOf(QImage(side, 1, QImage::Format_RGB888));
        const std::string tall = pngOf(QImage(1, side, QImage::Format_RGB888));
        for (const std::string& file : {wide, tall})
            EXPECT_EQ(vorn::image::readPng(file).ok(), side <= 16384) << side;
    }
}

} // namespace
