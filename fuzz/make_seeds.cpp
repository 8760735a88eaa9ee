// Writes the seed corpora: replies as an instrument sends them, small BMPs of each kind the
// reader takes, packs made by the pack codec itself, texts as typed into the window, and settings files written by the
// settings store with the value kinds the window stores.
// Usage: vorn_make_seeds CORPUS_DIR PNG_FILE   (the PNG goes into the sample pack)

#include "core/image/bmpfiles.h"
#include "resource/packcodec_p.h"
#include "tools/settingsstore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using vorn::resource::ResDict;

// Truncate lets a second run replace the seeds of the first. A short write counts as a failure
// like a failed open. The message is printed here, so callers only pass the false on.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// Literal bytes, NULs included.
template <std::size_t N>
QByteArray raw(const char (&text)[N])
{
    // N counts the terminating NUL the compiler adds, so N - 1 drops it: raw("\xFF\x00") has N = 3
    // and gives two bytes, and raw("") gives none. The explicit length is what keeps inner NULs; a
    // constructor given the pointer alone would stop at the first one.
    return QByteArray(text, qsizetype(N - 1));
}

// The block reader's input: flags, transfer schedule, reply.
QByteArray reply(int flags, const QByteArray& schedule, const QByteArray& bytes)
{
    // The schedule's length goes into one byte, so a schedule may hold at most 255 bytes. With the
    // schedule 01 01 03 and kRawBin the result starts 01 03 01 01 03, and the reply follows
    // without a length of its own, up to the end of the input.
    QByteArray out;
    out += char(flags);
    out += char(schedule.size());
    out += schedule;
    out += bytes;
    return out;
}

// The three kinds fill the lowest two bits, kRawBinArg (8) uses the next two and kSecondRun (16)
// the bit above, so they can be or-ed without touching each other: kRawBin | kRawBinArg is 9,
// kRawBin | kSecondRun is 17.
constexpr int kString = 0;
constexpr int kRawBin = 1;
constexpr int kScpiBin = 2;
constexpr int kSecondRun = 0x10;
constexpr int kRawBinArg = 2 << 2;

bool blockReaderSeeds(const QDir& dir)
{
    // In a block, the digit after # says how many length digits follow: #15HELLO has one, giving 5
    // bytes, and #210 has two, giving 10. #0 gives no length, and #19abc promises 9 bytes but
    // holds 3. The payload of block_raw_argument is 8 bytes that include NUL, line ends and a #0
    // of its own. The UTF-8 literal is broken before the 1 because the escape \x93 would otherwise
    // take that digit in.
    const std::vector<std::pair<const char*, QByteArray>> seeds = {
        {"block_raw", reply(kRawBin, raw(""), raw("#15HELLO\n"))},
        {"block_with_header", reply(kScpiBin, raw(""), raw("#15HELLO\n"))},
        {"block_split_header", reply(kRawBin, raw("\x01\x01\x03"), raw("#210abcdefghij\n"))},
        {"block_zero_length_packets", reply(kRawBin, raw("\xFF\x00"), raw("#13abc\n"))},
        {"block_then_text", reply(kRawBin | kSecondRun, raw(""), raw("#13abc\nVORN,DS1102,SN0001,1.0.2\n"))},
        {"block_raw_argument", reply(kRawBin | kRawBinArg, raw("\x07"), raw("#18\x00\xFF\n\r#0AB\n"))},
        {"block_indefinite", reply(kRawBin, raw(""), raw("#0abc\n"))},
        {"block_short", reply(kRawBin, raw(""), raw("#19abc"))},
        {"text_idn", reply(kString, raw(""), raw("VORN,DS1102,SN0001,1.0.2\n"))},
        {"text_split_utf8", reply(kString, raw("\x01"),
                                  raw("\xE9\x80\x9A\xE9\x81\x93"
                                      "1\n"))},
        {"text_no_line_end", reply(kString, raw(""), raw("1.0E+00"))},
    };
    for (const auto& [name, bytes] : seeds)
        if (!writeFile(dir.filePath(QString::fromLatin1(name)), bytes))
            return false;
    return true;
}

// The PNG is stored as raw bytes under an image key, next to an integer and a floating-point
// value, so one pack carries three kinds of value.
bool packSeeds(const QDir& dir, const QByteArray& png)
{
    const ResDict pack{{QStringLiteral("magic_key"), qint64(15215)},
                       {QStringLiteral("version"), 1.0},
                       {QStringLiteral("images/button/refresh_d"), png}};
    // Differs from the sample pack in the value of magic_key and in having no image; it is
    // well-formed as a dictionary.
    const ResDict wrongTag{{QStringLiteral("magic_key"), qint64(1)}, {QStringLiteral("version"), 1.0}};
    const QByteArray dict = vorn::resource::serialiseDict(pack);
    const QByteArray text = vorn::resource::_encode(dict);
    // The first byte is the layer selector that fuzz_pack_decoder takes modulo 3, so it must match
    // the form of what follows: 0 for Base64 text, 1 for the .xz stream, 2 for the serialised
    // dictionary. Undoing the Base64 of the finished text yields the stream itself. The selector
    // is a char, not a string, so the NUL is really prepended.
    const std::vector<std::pair<const char*, QByteArray>> seeds = {
        {"pack_text", '\0' + text},
        {"pack_xz", '\1' + QByteArray::fromBase64(text)},
        {"pack_dict", '\2' + dict},
        {"pack_empty_text", '\0' + vorn::resource::_encode(vorn::resource::serialiseDict({}))},
        {"pack_wrong_tag_dict", '\2' + vorn::resource::serialiseDict(wrongTag)},
    };
    for (const auto& [name, bytes] : seeds)
        if (!writeFile(dir.filePath(QString::fromLatin1(name)), bytes))
            return false;
    return true;
}

bool bmpSeeds(const QDir& dir)
{
    using vorn::test::BmpLayout;
    // Fields left out keep the defaults of BmpLayout. The odd widths make rows that need padding
    // to four bytes: 9 pixels of 1 bit take 2 bytes, 7 pixels of 24 bits take 21. A negative
    // height means rows stored from the top down, and compression 3 means that the channel masks
    // say where each colour lies.
    const std::vector<std::pair<const char*, BmpLayout>> seeds = {
        {"bmp1", {.bits = 1, .width = 9}},
        {"bmp4_top_down", {.bits = 4, .height = -3}},
        {"bmp8_short_palette", {.bits = 8, .colours = 5}},
        {"bmp16_555", {.bits = 16}},
        {"bmp16_565", {.bits = 16, .compression = 3, .masks = {0xf800, 0x07e0, 0x001f}}},
        {"bmp24", {.bits = 24, .width = 7}},
        {"bmp32", {.bits = 32}},
        {"bmp32_v5_alpha",
         {.bits = 32, .compression = 3, .infoSize = 124, .masks = {0xff0000, 0xff00, 0xff, 0xff000000u}}},
    };
    for (const auto& [name, layout] : seeds) {
        const std::string bmp = vorn::test::makeBmp(layout);
        if (!writeFile(dir.filePath(QString::fromLatin1(name)), QByteArray(bmp.data(), qsizetype(bmp.size()))))
            return false;
    }
    return true;
}

bool inputCheckSeeds(const QDir& dir)
{
    // Complete values, a half-typed address, full-width digits, a port with leading zeros and a
    // name with a colon, so that mutations start on both sides of the checks.
    const std::vector<std::pair<const char*, QString>> seeds = {
        {"ip_full", QStringLiteral("192.168.1.10")},           {"ip_typing", QStringLiteral("10.0.")},
        {"ip_wide_digits", QStringLiteral("１２７.０.０.１")}, {"port", QStringLiteral("5025")},
        {"port_leading_zeros", QStringLiteral("0065535")},     {"filename", QStringLiteral("VORN-2024-05-01-09-30-00")},
        {"filename_forbidden", QStringLiteral("scope:1")},
    };
    for (const auto& [name, text] : seeds)
        if (!writeFile(dir.filePath(QString::fromLatin1(name)), text.toUtf8()))
            return false;
    // The target also copies its input straight into UTF-16 units, so this seed is the string's
    // memory in the machine's own byte order: 8 characters, 16 bytes.
    const QString wide = QStringLiteral("10.0.0.7");
    return writeFile(dir.filePath(QStringLiteral("ip_utf16")),
                     QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2));
}

// Goes through SettingsStore instead of writeFile, so the values are encoded by the same class
// that fuzz_settings_restore reads them with.
bool settingsSeed(const QDir& dir, const char* name, const std::vector<std::pair<const char*, QVariant>>& values)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile::remove(path); // QSettings would otherwise merge into an old file
    vorn::SettingsStore store(path);
    for (const auto& [key, value] : values)
        store.write(QString::fromLatin1(key), value);
    if (store.persist())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

bool settingsSeeds(const QDir& dir)
{
    // The first two files hold all seven keys with the booleans flipped, and the last holds Mode
    // alone, so absent keys are covered as well as empty strings. The first failure stops the
    // rest.
    return settingsSeed(dir, "serial_tcp.ini",
                        {{"Mode", 0},
                         {"IP", QStringLiteral("192.168.1.10")},
                         {"Port", QStringLiteral("5025")},
                         {"ColorInvert", false},
                         {"Copy2Clip", true},
                         {"CustomFilename", false},
                         {"Filename", QString()}})
           && settingsSeed(dir, "serial_usb_named.ini",
                           {{"Mode", 1},
                            {"IP", QString()},
                            {"Port", QString()},
                            {"ColorInvert", true},
                            {"Copy2Clip", false},
                            {"CustomFilename", true},
                            {"Filename", QStringLiteral("通道1 波形")}})
           && settingsSeed(dir, "serial_mode_only.ini", {{"Mode", 1}});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: vorn_make_seeds CORPUS_DIR PNG_FILE\n", stderr);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    QFile png(QString::fromLocal8Bit(argv[2]));
    if (!png.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    // Read before any directory is made, so an unreadable PNG leaves the corpus directory
    // untouched.
    const QByteArray image = png.readAll();
    // writeFile creates no directories, so these must exist first. The names must agree with those
    // in the calls below; mkpath also makes missing parents and accepts a directory that is
    // already there.
    for (const char* target :
         {"fuzz_block_reader", "fuzz_bmp_to_png", "fuzz_pack_decoder", "fuzz_input_checks", "fuzz_settings_restore"})
        if (!root.mkpath(QString::fromLatin1(target)))
            return 1;
    const bool ok = blockReaderSeeds(QDir(root.filePath(QStringLiteral("fuzz_block_reader"))))
                    && bmpSeeds(QDir(root.filePath(QStringLiteral("fuzz_bmp_to_png"))))
                    && packSeeds(QDir(root.filePath(QStringLiteral("fuzz_pack_decoder"))), image)
                    && inputCheckSeeds(QDir(root.filePath(QStringLiteral("fuzz_input_checks"))))
                    && settingsSeeds(QDir(root.filePath(QStringLiteral("fuzz_settings_restore"))));
    return ok ? 0 : 1;
}
