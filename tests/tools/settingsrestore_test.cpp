#include "tools/settingsrestore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vorn::MemorySettings;
using vorn::SettingsStore;
using vorn::settings::parseToolkitBoolean;
using vorn::settings::readSettings;
using vorn::settings::RestoredSettings;

// Case is ignored and a word may be shortened as long as only one word fits: "of" can only become
// "off", while "o" could be "on" or "off" and gives no value.
TEST(ToolkitBoolean, AcceptsTheToolkitWordsAndTheirUniquePrefixes)
{
    struct Case {
        const char* text;
        std::optional<bool> want;
    };
    // Nothing is trimmed or cut to fit: " true" fails for its leading space, and "truth" fails
    // although it begins like "true".
    const Case cases[] = {
        {"1", true},
        {"0", false},
        {"true", true},
        {"False", false},
        {"TRUE", true},
        {"t", true},
        {"f", false},
        {"yes", true},
        {"y", true},
        {"no", false},
        {"n", false},
        {"on", true},
        {"off", false},
        {"of", false},
        {"o", std::nullopt},
        {"", std::nullopt},
        {"2", std::nullopt},
        {"truth", std::nullopt},
        {" true", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseToolkitBoolean(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(ReadSettings, EmptyStoreGivesTheDefaults)
{
    // A store with nothing written stands for a first start. Copying to the clipboard is the one
    // switch that is on by default.
    MemorySettings m;
    const auto s = readSettings(m);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.ip, "");
    EXPECT_EQ(s.port, 5025);
    EXPECT_FALSE(s.invert);
    EXPECT_TRUE(s.copyToClipboard);
    EXPECT_FALSE(s.customFilename);
    EXPECT_FALSE(s.savePng);
    EXPECT_EQ(s.filename, "");
}

// What the window writes, read back through a real INI file.
TEST(ReadSettings, RoundTripThroughTheIniFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("serial.ini");
    {
        // The first store is gone before the second opens the same path, so the values below come
        // from the file and not from memory.
        SettingsStore store(path);
        store.write("Mode", 1);
        store.write("IP", "10.0.0.7");
        // The port is stored as text and comes back as the number 5555.
        store.write("Port", "5555");
        store.write("ColorInvert", true);
        store.write("Copy2Clip", false);
        store.write("CustomFilename", true);
        store.write("SavePng", true);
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
    EXPECT_TRUE(s.customFilename);
    EXPECT_TRUE(s.savePng);
    EXPECT_EQ(s.filename, "scope1");
}

// Each key stands on its own: one that is missing or unreadable keeps its default, and
// every other key is still read.
TEST(ReadSettings, AMissingOrUnreadableKeyCostsOnlyItself)
{
    // Every value here differs from its default, for example port 80 against 5025, so a key that
    // was read can be told from one that fell back.
    const std::pair<const char*, QVariant> stored[] = {
        {"Mode", 1},          {"IP", "1.2.3.4"},        {"Port", "80"},    {"ColorInvert", true},
        {"Copy2Clip", false}, {"CustomFilename", true}, {"SavePng", true}, {"Filename", "scope1"},
        {"ScreenQuery", ":hcopy:data?"},
    };
    // An invalid QVariant and an empty string are different cases: {"Port", {}} leaves the key
    // out, {"Port", ""} stores it with no text. 65536 is one above the highest port.
    const struct {
        const char* key;
        QVariant bad; // invalid QVariant: the key is left out
    } cases[] = {
        {"Mode", {}},           {"Mode", "usb"},          {"IP", {}},        {"Port", {}},
        {"Port", ""},           {"Port", "65536"},        {"Port", "-1"},    {"Port", "50 25"},
        {"ColorInvert", {}},    {"ColorInvert", "maybe"}, {"Copy2Clip", {}}, {"Copy2Clip", "2"},
        {"CustomFilename", {}}, {"CustomFilename", "o"},  {"SavePng", {}},   {"SavePng", "png"},
        {"Filename", {}},       {"ScreenQuery", {}},      {"ScreenQuery", ""},
    };
    const RestoredSettings defaults;
    for (const auto& c : cases) {
        MemorySettings m;
        // Writes all the keys, with the case's own value swapped for the bad one or skipped. For
        // {"Port", "65536"} all nine are written and only the port is expected to be the default;
        // for {"Port", {}} eight are written.
        for (const auto& [key, value] : stored)
            if (QLatin1StringView(key) != QLatin1StringView(c.key) || c.bad.isValid())
                m.write(key, QLatin1StringView(key) == QLatin1StringView(c.key) ? c.bad : value);
        const auto s = readSettings(m);
        const std::string what = std::string(c.key) + " = '" + c.bad.toString().toStdString() + "'";
        // True for the key under test, which must show its default; for the others the stored
        // value is expected.
        const auto is = [&](const char* key) { return QLatin1StringView(key) == QLatin1StringView(c.key); };
        EXPECT_EQ(s.mode, is("Mode") ? defaults.mode : 1) << what;
        EXPECT_EQ(s.ip, is("IP") ? defaults.ip : "1.2.3.4") << what;
        EXPECT_EQ(s.port, is("Port") ? defaults.port : 80) << what;
        EXPECT_EQ(s.invert, is("ColorInvert") ? defaults.invert : true) << what;
        EXPECT_EQ(s.copyToClipboard, is("Copy2Clip") ? defaults.copyToClipboard : false) << what;
        EXPECT_EQ(s.customFilename, is("CustomFilename") ? defaults.customFilename : true) << what;
        EXPECT_EQ(s.savePng, is("SavePng") ? defaults.savePng : true) << what;
        EXPECT_EQ(s.filename, is("Filename") ? defaults.filename : "scope1") << what;
        EXPECT_EQ(s.screenQuery, is("ScreenQuery") ? defaults.screenQuery : ":hcopy:data?") << what;
    }
}

// The screen query as a person writes it into serial.ini: any one line of text, commas
// and all; anything that could not go out as one command line leaves the default.
TEST(ReadSettings, AScreenQueryIsOneLineOfTextAsWritten)
{
    const struct {
        const char* line; // in serial.ini's [General]; empty: no such line
        const char* read;
    } cases[] = {
        {"", ":display:data?"},
        {"ScreenQuery=:hcopy:data?", ":hcopy:data?"},
        {"ScreenQuery=:DISP:DATA? ON,OFF,PNG", ":DISP:DATA? ON,OFF,PNG"},
        {"ScreenQuery=\":DISP:DATA? ON, OFF, PNG\"", ":DISP:DATA? ON, OFF, PNG"},
        {"ScreenQuery=:屏幕:数据?", ":屏幕:数据?"}, // UTF-8, as the file is
        {"ScreenQuery=", ":display:data?"},
        {"ScreenQuery=\"   \"", ":display:data?"},
        {"ScreenQuery=\":disp:data?\\n*RST\"", ":display:data?"},
        {"ScreenQuery=\":disp:data?\\t\"", ":display:data?"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("serial.ini");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[General]\nMode=0\n") + c.line + "\n");
        file.close();
        SettingsStore store(path);
        EXPECT_EQ(readSettings(store).screenQuery, QString::fromUtf8(c.read)) << c.line;
        // Only a query of the user's own overrides the instrument's kind.
        EXPECT_EQ(readSettings(store).screenQueryGiven, std::string_view(c.read) != ":display:data?") << c.line;
    }
}

TEST(ReadSettings, APortInAnyDecimalDigitsIsRead)
{
    // Fullwidth digits, a leading zero and spaces around the number all give 5025. A space inside
    // the number, as in "50 25" above, does not.
    for (const QString& port : {u"５０２５"_qs, u"05025"_qs, u" 5025 "_qs}) {
        MemorySettings m;
        m.write("Port", port);
        EXPECT_EQ(readSettings(m).port, 5025) << port.toStdString();
    }
}

TEST(ReadSettings, UnknownModeCountsAsTcpAndTheReadingGoesOn)
{
    // Out-of-range numbers fall back to 0 whether stored as a number or as text. IP and Port are
    // checked as well, since a bad mode must not end the reading early.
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

} // namespace
