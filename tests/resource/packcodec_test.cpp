/*
 * Checks that a resource store survives the way into text and back, and that damage on that way is
 * reported. A dictionary is serialised to bytes, and the bytes become Base64 text of an xz stream;
 * decoding undoes the two stages in reverse order. The PackTest cases go through ResMgr and a
 * generated source file on disk, while the PackCodec cases call the stages directly. Round trips
 * must keep the order of the keys and the kind of each value, and damaged input to either stage
 * must end in a PackError.
 */
#include "resource/packcodec_p.h"
#include "resstore.h"

#include <QDataStream>
#include <QVariant>

#include <string>
#include <vector>

namespace vorn::test {
namespace {

using resource::PackError;
using resource::ResDict;
using resource::ResMgr;

using PackTest = ResStoreTest;

TEST_F(PackTest, PackWritesTheStoreAsOneLineThatDecodesBackInOrder)
{
    // The explicit length, 8 bytes of signature, 2 NULs and 6 letters, keeps the NULs from ending
    // the array early.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0binary", 16);
    writeFile("images/b.png", png);
    writeFile("images/a.ico", QByteArray(70000, '\x7f'));
    ASSERT_TRUE(ResMgr::init(tmp.path()));
    ResMgr mgr;
    // Registered with b before a, so a pack that sorted its keys would fail the comparison below.
    ASSERT_TRUE(mgr.register_("images/b", "images/b.png"));
    ASSERT_TRUE(mgr.register_("images/a", "images/a.ico"));
    ASSERT_TRUE(mgr._set("empty", QByteArray()));
    const QString out = tmp.filePath("res.cpp");
    DiagCapture diag;
    ASSERT_TRUE(mgr.pack(out));
    EXPECT_TRUE(diag.lines().empty());

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readLine(), "// 本文件为自动生成的资源文件, do not change it!\n");

    const QByteArray text = packText(out);
    ASSERT_FALSE(text.isEmpty());
    // Padded Base64 comes in groups of four characters.
    EXPECT_EQ(text.size() % 4, 0);
    const auto xz = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(xz);
    // .xz magic, then stream flags 00 04: check type 4, CRC64.
    EXPECT_TRUE(xz.decoded.startsWith(QByteArray("\xFD"
                                                 "7zXZ\0"
                                                 "\x00\x04",
                                                 8)));

    // The two tags come first although the test never set them, then the entries in the order of
    // their registration.
    const ResDict expected{{"magic_key", qint64(15215)},
                           {"version", 1.0},
                           {"images/b", png},
                           {"images/a", QByteArray(70000, '\x7f')},
                           {"empty", QByteArray()}};
    const ResDict decoded = resource::deserialiseDict(resource::_decode(text));
    EXPECT_EQ(decoded.keys(), expected.keys());
    EXPECT_TRUE(decoded == expected);
    EXPECT_TRUE(mgr.loadFromDict(decoded));
    EXPECT_TRUE(diag.lines().empty());
}

TEST_F(PackTest, PackNeedsNoInitAndPacksAnAdoptedStore)
{
    // The tags are swapped and of the opposite kinds to those a fresh store gets: an integer
    // version and a real magic key. The pack has to carry them as adopted, not put its own in
    // their place.
    const ResDict adopted{{"version", qint64(1)}, {"magic_key", 15215.0}, {"k", QByteArray("v")}};
    ResMgr mgr;
    ASSERT_TRUE(mgr.loadFromDict(adopted));
    const QString out = tmp.filePath("res.cpp");
    writeFile("res.cpp", "an older file, longer than nothing");
    ASSERT_TRUE(mgr.pack(out));
    EXPECT_TRUE(readPack(out) == adopted);
}

TEST(PackCodec, ValueKindsAndOrderSurviveSerialisation)
{
    // The shifted value, -1099511627776, does not fit in 32 bits, and 0.1 has no exact binary
    // form, so a narrowed integer or a rounded real would show.
    const ResDict dict{{"z", qint64(1)}, {"y", 1.0}, {"x", QByteArray("1")}, {"w", qint64(-1) << 40}, {"v", 0.1}};
    const ResDict back = resource::deserialiseDict(resource::serialiseDict(dict));
    EXPECT_EQ(back.keys(), dict.keys());
    // Equality compares kinds too: integer 1 is not real 1.0.
    EXPECT_TRUE(back == dict);
    EXPECT_FALSE(back
                 == ResDict({{"z", 1.0}, {"y", 1.0}, {"x", QByteArray("1")}, {"w", qint64(-1) << 40}, {"v", 0.1}}));
}

TEST(PackCodec, DamagedConstantsAreErrors)
{
    const QByteArray good = resource::_encode("some resource bytes");
    const QByteArray xz = QByteArray::fromBase64(good);
    // Flips the lowest bit of one byte and encodes again: the Base64 stays valid, so the fault can
    // only be found in the xz stream.
    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = xz;
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes.toBase64();
    };
    // Stream header 12 bytes, then the block header of (first byte + 1) * 4 bytes.
    const qsizetype payload = 12 + (quint8(xz[12]) + 1) * 4;
    // The footer's backward size gives the index; the block's CRC64 is the 8 bytes before it.
    const qsizetype footer = xz.size() - 12;
    // The footer stores the index size in units of 4 bytes, less one: a stored 1 means 8 bytes.
    // Reading only the lowest byte of that field is enough for an index of up to 1024 bytes, which
    // this short input stays far below.
    const qsizetype index = footer - (quint8(xz[footer + 4]) + 1) * 4;
    const qsizetype crc64 = index - 8;
    struct Row {
        const char* name;
        QByteArray text;
    };
    // Cutting 9 bytes leaves 3 of the 12-byte footer, so the data is whole but the stream never
    // ends properly. Empty text is an error too, not an empty result.
    const std::vector<Row> table = {
        {"not Base64", "!!not base64!!"},
        {"empty", ""},
        {"truncated stream", xz.left(xz.size() - 9).toBase64()},
        {"damaged payload", flipped(payload + 3)},
        {"damaged CRC64", flipped(crc64)},
        {"bytes after the stream", (xz + "tail").toBase64()},
        {"not an xz stream", QByteArray("plain").toBase64()},
    };
    // The undamaged text decodes, so the throws below come from the damage alone.
    EXPECT_EQ(resource::_decode(good), "some resource bytes");
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(resource::_decode(row.text), PackError);
    }
}

TEST(PackCodec, MalformedDictionariesAreErrors)
{
    const QByteArray good = resource::serialiseDict({{"k", QByteArray("v")}, {"n", qint64(1)}});
    // Well formed as a stream, with a count, a key and a value, but the value is a string, which
    // is none of the kinds a dictionary holds.
    QByteArray otherKind;
    QDataStream out(&otherKind, QIODevice::WriteOnly);
    // Pins the format, so the bytes do not follow the default of the Qt version in use.
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(1) << QString("k") << QVariant(QString("text"));
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // In the first row the bytes "not " are read as the big-endian count 0x6E6F7420, some 1.85
    // billion entries. It must end in a PackError like the others, so the count cannot be relied
    // on for reserving memory.
    const std::vector<Row> table = {
        {"a huge count and no entries", "not a dictionary"},
        {"cut short", good.chopped(3)},
        {"bytes after the entries", good + "x"},
        {"a value of another kind", otherKind},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(resource::deserialiseDict(row.bytes), PackError);
    }
}

} // namespace
} // namespace vorn::test
