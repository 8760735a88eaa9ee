/*
 * Chooses where settings and screenshots go by trying to create a file in the program's folder. If
 * that works both stay there; otherwise they go to the user's configuration and pictures
 * locations, and the folders for them are requested before the paths are returned.
 */
#include "appfolders.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace vorn {
namespace {

// Whether files can be made there: the permission bits alone do not tell (a read-only
// mount, an ACL), so try.
bool takesFiles(const QString& dir)
{
    // The X's are replaced by a unique part, so an existing file is not touched, and the probe is
    // deleted when it goes out of scope.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".vorn-probe-XXXXXX")));
    return probe.open();
}

} // namespace

AppFolders chooseAppFolders(const QString& programDir)
{
    if (takesFiles(programDir)) {
        const QString dir = QDir::toNativeSeparators(QDir(programDir).absolutePath());
        return {QDir::toNativeSeparators(QDir(programDir).absoluteFilePath(QStringLiteral("serial.ini"))), dir};
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString pictures =
        QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath(QStringLiteral("VORN"));
    QDir().mkpath(config);
    QDir().mkpath(pictures);
    return {QDir::toNativeSeparators(QDir(config).filePath(QStringLiteral("serial.ini"))),
            QDir::toNativeSeparators(pictures)};
}

QString describeAppFolders(const AppFolders& folders)
{
    return QStringLiteral("settings: %1; screenshots: %2").arg(folders.settingsFile, folders.screenshotDir);
}

} // namespace vorn
