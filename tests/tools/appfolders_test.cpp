// Where serial.ini and the screenshots go: beside the program when its folder takes files,
// in the user's folders otherwise.
#include "tools/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vorn::chooseAppFolders;

TEST(AppFolders, BesideAProgramWhoseFolderTakesFiles)
{
    QTemporaryDir bin;
    const auto f = chooseAppFolders(bin.path());
    EXPECT_TRUE(f.besideProgram);
    EXPECT_EQ(f.settingsFile, QDir::toNativeSeparators(bin.filePath("serial.ini")));
    EXPECT_EQ(f.screenshotDir, QDir::toNativeSeparators(bin.path()));
    EXPECT_TRUE(QDir(bin.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "the probe leaves nothing behind";
}

// An installed program's folder takes no files (here: a folder that does not exist,
// which holds for root too); the user's configuration and pictures folders are used,
// and made when missing.
TEST(AppFolders, InTheUsersFoldersOtherwise)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qunsetenv(xdg);
    QCoreApplication::setOrganizationName("VORN");
    QCoreApplication::setApplicationName("vorn-screenshot");

    const auto f = chooseAppFolders(home.filePath("no-such-folder/bin"));
    qputenv("HOME", oldHome);
    EXPECT_FALSE(f.besideProgram);
    EXPECT_EQ(f.settingsFile, home.filePath(".config/VORN/vorn-screenshot/serial.ini"));
    EXPECT_EQ(f.screenshotDir, home.filePath("Pictures/VORN"));
    EXPECT_TRUE(QDir(home.filePath(".config/VORN/vorn-screenshot")).exists());
    EXPECT_TRUE(QDir(f.screenshotDir).exists());
    EXPECT_EQ(vorn::describeAppFolders(f),
              "settings: " + f.settingsFile + "; screenshots: " + f.screenshotDir);
}

} // namespace
