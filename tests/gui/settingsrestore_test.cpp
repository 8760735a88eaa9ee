/*
 * Checks how stored settings become start values: parseToolkitBoolean turns words into an optional
 * bool, and readSettings fills a result whose fields begin at their defaults. Reading follows a
 * fixed order, so an empty port or an unconvertible mode ends it there, keeping what was read
 * before and leaving later fields at their defaults. One readSettings case goes through a real INI
 * file; the others use MemorySettings.
 */
#include "gui/capture_widget/settingsrestore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vorn::MemorySettings;
using vorn::SettingsStore;
using vorn::gui::parseToolkitBoolean;
using vorn::gui::readSettings;

TEST(ToolkitBoolean, AcceptsTheToolkitWordsAndTheirUniquePrefixes)
{
    struct Case {
        const char* text;
        std::optional<bool> want;
    };
    // "of" can only begin "off", so it is false, while "o" fits both "on" and "off" and gives
    // nullopt. Case is ignored, but "truth" is no prefix of "true", and a leading space is not
    // trimmed.
    const Case cases[] = {
        {"1", true},      {"0", false},     {"true", true},  {"False", false}, {"TRUE", true},
        {"t", true},      {"f", false},     {"yes", true},   {"y", true},      {"no", false},
        {"n", false},     {"on", true},     {"off", false},  {"of", false},    {"o", std::nullopt},
        {"", std::nullopt}, {"2", std::nullopt}, {"truth", std::nullopt}, {" true", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseToolkitBoolean(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(ReadSettings, EmptyStoreGivesTheDefaults)
{
    MemorySettings m;
    const auto s = readSettings(m);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.ip, "");
    EXPECT_EQ(s.port, 5025);
    EXPECT_FALSE(s.invert);
    EXPECT_TRUE(s.copyToClipboard);
    // readSettings does not hand customFilename over as a bool, so the test has to parse it before
    // comparing.
    EXPECT_EQ(parseToolkitBoolean(s.customFilename), false);
    EXPECT_EQ(s.filename, "");
}

// What the window writes, read back through a real INI file.
TEST(ReadSettings, RoundTripThroughTheIniFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("serial.ini");
    {
        // This store is closed at the end of the inner scope, so the second one must get its
        // values from the file.
        SettingsStore store(path);
        store.write("Mode", 1);
        store.write("IP", "10.0.0.7");
        store.write("Port", "5555");
        store.write("ColorInvert", true);
        store.write("Copy2Clip", false);
        store.write("CustomFilename", true);
        store.write("Filename", "scope1");
        ASSERT_TRUE(store.persist());
    }
    SettingsStore again(path);
    const auto s = readSettings(again);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.ip, "10.0.0.7");
    EXPECT_EQ(s.port, 5555);
    EXPECT_TRUE(s.invert);
    EXPECT_FALSE(s.copyToClipboard) << "a stored false reads as off";
    EXPECT_EQ(parseToolkitBoolean(s.customFilename), true);
    EXPECT_EQ(s.filename, "scope1");
}

TEST(ReadSettings, EmptyPortEndsTheReading)
{
    MemorySettings m;
    m.write("Mode", 1);
    m.write("IP", "1.2.3.4");
    m.write("Port", "");
    // This and the later values differ from their defaults, so the checks below would fail if
    // reading went on past the port.
    m.write("ColorInvert", true);
    m.write("Copy2Clip", false);
    m.write("CustomFilename", true);
    m.write("Filename", "x");
    const auto s = readSettings(m);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.ip, "1.2.3.4");
    EXPECT_EQ(s.port, 5025);
    EXPECT_FALSE(s.invert);
    EXPECT_TRUE(s.copyToClipboard);
    EXPECT_EQ(s.filename, "");
}

TEST(ReadSettings, MissingFilenameKeepsEverythingElse)
{
    MemorySettings m;
    m.write("Mode", 0);
    m.write("IP", "1.2.3.4");
    m.write("Port", "80");
    m.write("ColorInvert", true);
    m.write("Copy2Clip", true);
    m.write("CustomFilename", true);
    const auto s = readSettings(m);
    EXPECT_EQ(s.port, 80);
    EXPECT_TRUE(s.invert);
    EXPECT_EQ(parseToolkitBoolean(s.customFilename), true);
    EXPECT_EQ(s.filename, "");
}

TEST(ReadSettings, UnknownModeCountsAsTcpAndTheReadingGoesOn)
{
    // The text "2" converts to a number but, like 7 and -1, names no known mode, so all three
    // become 0.
    for (const QVariant& mode : {QVariant(7), QVariant(-1), QVariant("2")}) {
        MemorySettings m;
        m.write("Mode", mode);
        m.write("IP", "1.2.3.4");
        m.write("Port", "80");
        const auto s = readSettings(m);
        EXPECT_EQ(s.mode, 0) << mode.toString().toStdString();
        EXPECT_EQ(s.ip, "1.2.3.4");
        EXPECT_EQ(s.port, 80);
    }
}

TEST(ReadSettings, UnconvertibleModeEndsTheReadingAtOnce)
{
    MemorySettings m;
    // Unlike "2", this text has no number in it, so reading stops before the stored address is
    // reached.
    m.write("Mode", "usb");
    m.write("IP", "1.2.3.4");
    const auto s = readSettings(m);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.ip, "");
}

} // namespace
