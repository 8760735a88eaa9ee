// The pack the build made from our artwork, as the window will see it.
#include "resource/res.h"
#include "resstore.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <vector>

namespace vorn::test {
namespace {

using resource::ResDict;
using resource::ResMgr;
using resource::ResValue;
using resource::tktr_res_pack;

// A missing key and a value of another kind both give an empty array, so a caller has to check the
// size before reading from it.
QByteArray bytesOf(const ResDict& dict, const char* key)
{
    const ResValue* value = dict.find(QString::fromLatin1(key));
    return value && std::holds_alternative<QByteArray>(*value) ? std::get<QByteArray>(*value) : QByteArray();
}

// Neither reader checks bounds: the caller makes sure that `at` plus 4, or 2 for le16, lies within
// the array.
quint32 le32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }

TEST(BuiltInPack, HoldsTheTagsThenTheImagesInOrder)
{
    const ResDict pack = tktr_res_pack::getRes();
    // The keys are compared as a list, so a changed order fails just as a missing image does.
    EXPECT_EQ(pack.keys(), QStringList({"magic_key", "version", "images/logo/ico/logo", "images/logo/png/logo_16",
                                        "images/logo/png/logo_64", "images/button/refresh_d", "images/button/refresh_n",
                                        "images/button/refresh_o", "images/button/refresh_p"}));
    // The kind counts as well as the number: the magic key is an integer, the version a real.
    EXPECT_EQ(*pack.find(u"magic_key"), ResValue(qint64(15215)));
    EXPECT_EQ(*pack.find(u"version"), ResValue(1.0));
}

using BuiltInPackInStore = ResStoreTest;

// As the window does it: adopt the pack, then get each image and decode it.
TEST_F(BuiltInPackInStore, ImagesDecodeToTheirSizes)
{
    struct Row {
        const char* key;
        int size;
    };
    const std::vector<Row> table = {
        {"images/logo/ico/logo", 256},   {"images/logo/png/logo_16", 16}, {"images/logo/png/logo_64", 64},
        {"images/button/refresh_d", 24}, {"images/button/refresh_n", 24}, {"images/button/refresh_o", 24},
        {"images/button/refresh_p", 24},
    };
    // The pack is adopted through one temporary ResMgr and read through others below, so the store
    // is shared between the objects and must be filled first.
    ASSERT_TRUE(ResMgr().loadFromDict(tktr_res_pack::getRes()));
    for (const auto& row : table) {
        SCOPED_TRACE(row.key);
        const auto value = ResMgr().get(QString::fromLatin1(row.key));
        ASSERT_TRUE(value && std::holds_alternative<QByteArray>(*value));
        const QByteArray& bytes = std::get<QByteArray>(*value);
        const QImage image = QImage::fromData(bytes);
        EXPECT_EQ(image.size(), QSize(row.size, row.size));
        EXPECT_TRUE(image.hasAlphaChannel());
        // The .ico entry does not start this way and skips the check. In a PNG, 8 bytes of
        // signature, 8 of chunk length and type and 8 of width and height put the bit depth at
        // byte 24.
        if (bytes.startsWith("\x89PNG")) {
            // IHDR: bit depth 8, colour type 6 (RGBA).
            EXPECT_EQ(bytes[24], 8);
            EXPECT_EQ(bytes[25], 6);
        }
    }
}

TEST(BuiltInPack, IconHoldsSixImagesLargestFirstAsPng)
{
    const QByteArray ico = bytesOf(tktr_res_pack::getRes(), "images/logo/ico/logo");
    // The 6-byte header and six directory entries of 16 bytes, 102 in all, must be there before
    // the fixed offsets below are read.
    ASSERT_GE(ico.size(), 6 + 6 * 16);
    EXPECT_EQ(le16(ico, 0), 0);
    EXPECT_EQ(le16(ico, 2), 1);
    // Fatal, because the loop below reads exactly six entries.
    ASSERT_EQ(le16(ico, 4), 6);
    const int sizes[] = {256, 128, 64, 48, 32, 16};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(sizes[i]);
        const qsizetype entry = 6 + 16 * i;
        EXPECT_EQ(quint8(ico[entry]), sizes[i] % 256); // 0 stands for 256
        EXPECT_EQ(quint8(ico[entry + 1]), sizes[i] % 256);
        EXPECT_EQ(le16(ico, entry + 6), 32);
        const qsizetype length = le32(ico, entry + 8);
        const qsizetype offset = le32(ico, entry + 12);
        // Checked before mid(), which would silently return a shorter piece if the entry pointed
        // past the end.
        ASSERT_LE(offset + length, ico.size());
        const QByteArray image = ico.mid(offset, length);
        if (i == 0) {
            EXPECT_TRUE(image.startsWith("\x89PNG\r\n\x1a\n"));
            continue;
        }
        // BITMAPINFOHEADER of a 32-bit DIB whose height counts the AND mask too.
        EXPECT_EQ(le32(image, 0), 40u);
        EXPECT_EQ(le32(image, 4), quint32(sizes[i]));
        EXPECT_EQ(le32(image, 8), quint32(2 * sizes[i]));
        EXPECT_EQ(le16(image, 14), 32);
        // The mask has one bit per pixel, its rows padded to 4 bytes. For 48 pixels, (48 + 31) /
        // 32 * 4 is 8 bytes a row, so the image takes 40 + 9216 + 384 = 9640 bytes.
        const qsizetype maskRow = (sizes[i] + 31) / 32 * 4;
        EXPECT_EQ(length, 40 + sizes[i] * sizes[i] * 4 + maskRow * sizes[i]);
    }

    // Qt's own ICO reader has to find the same six images as the directory read by hand above.
    QBuffer buffer;
    buffer.setData(ico);
    QImageReader reader(&buffer, "ico");
    EXPECT_EQ(reader.imageCount(), 6);
}

} // namespace
} // namespace vorn::test
