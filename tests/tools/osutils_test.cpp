#include "tools/osutils.h"

#include "support/urlcatcher.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

std::string bmpOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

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
    EXPECT_TRUE(vorn::PackedDib("BM12").empty());
}

TEST(Clipboard, HoldsTheImageAfterTheCopyAndNothingElse)
{
    QGuiApplication::clipboard()->setText("earlier text");
    const QImage img = sample(5, 4); // odd width: rows are padded in the DIB
    vorn::BMPRawDataToClipBoard(bmpOf(img));
    const QImage got = QGuiApplication::clipboard()->image();
    ASSERT_EQ(got.size(), img.size());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            EXPECT_EQ(got.pixel(x, y) & 0xffffff, img.pixel(x, y) & 0xffffff) << x << "," << y;
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText()) << "earlier content is gone";
}

TEST(Clipboard, BytesThatAreNoImageAreAnError)
{
    EXPECT_THROW(vorn::BMPRawDataToClipBoard("BM not an image at all"), vorn::ClipboardError);
    EXPECT_THROW(vorn::BMPRawDataToClipBoard(""), vorn::ClipboardError);
}

TEST(OpenFileInSystem, HandsOverExactlyThatPath)
{
    vorn::test::UrlCatcher catcher;
    const QString path = "/tmp/a dir [1]/示波器 (2).bmp";
    vorn::OpenFileInSystem(std::filesystem::path(path.toStdU16String()));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), path);
}

} // namespace

