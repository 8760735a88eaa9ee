// Where serial.ini and the screenshots go: beside the program when its folder takes files,
// in the user's folders otherwise.
#include "tools/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <shlobj.h>
#endif

namespace {

using vorn::chooseAppFolders;

TEST(AppFolders, BesideAProgramWhoseFolderTakesFiles)
{
    QTemporaryDir bin;
    const auto f = chooseAppFolders(bin.path());
    EXPECT_EQ(f.settingsFile, QDir::toNativeSeparators(bin.filePath("serial.ini")));
    EXPECT_EQ(f.screenshotDir, QDir::toNativeSeparators(bin.path()));
    EXPECT_TRUE(QDir(bin.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "the probe leaves nothing behind";
}

#ifdef _WIN32
// Windows: the user's known folders, as the shell names them (local application data,
// pictures).
QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    SHGetKnownFolderPath(id, 0, nullptr, &path);
    const QString folder = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return folder;
}
#endif

// An installed program's folder takes no files (here: a folder that does not exist,
// which holds for root too); the user's configuration and pictures folders are used,
// and made when missing.
TEST(AppFolders, InTheUsersFoldersOtherwise)
{
    QTemporaryDir home;
#ifndef _WIN32
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qunsetenv(xdg);
#endif
    QCoreApplication::setOrganizationName("VORN");
    QCoreApplication::setApplicationName("vorn-screenshot");

    const auto f = chooseAppFolders(home.filePath("no-such-folder/bin"));
    QCoreApplication::setOrganizationName({});
    QCoreApplication::setApplicationName({});
#ifdef _WIN32
    const QString config = knownFolder(FOLDERID_LocalAppData) + "\\VORN\\vorn-screenshot";
    EXPECT_EQ(f.settingsFile, config + "\\serial.ini");
    EXPECT_EQ(f.screenshotDir, knownFolder(FOLDERID_Pictures) + "\\VORN");
#else
    qputenv("HOME", oldHome);
    const QString config = home.filePath(".config/VORN/vorn-screenshot");
    EXPECT_EQ(f.settingsFile, config + "/serial.ini");
    EXPECT_EQ(f.screenshotDir, home.filePath("Pictures/VORN"));
#endif
    EXPECT_TRUE(QDir(config).exists());
    EXPECT_TRUE(QDir(f.screenshotDir).exists());
    EXPECT_EQ(vorn::describeAppFolders(f), "settings: " + f.settingsFile + "; screenshots: " + f.screenshotDir);
}

} // namespace
