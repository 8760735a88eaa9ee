#pragma once
// Where the window keeps serial.ini and its screenshots. Portable use, as it always was:
// beside the program, when that folder takes files. Installed under a folder the user may
// not write (/usr/bin, Program Files): the user's configuration folder for the settings
// and a "VORN" folder in the user's pictures for the screenshots.

#include <QString>

namespace vorn {

struct AppFolders {
    QString settingsFile;  // full path of serial.ini
    QString screenshotDir; // created when missing
};

// The folders for a program in programDir. QCoreApplication's application name decides the
// configuration folder's name. Folders that are missing are created.
AppFolders chooseAppFolders(const QString& programDir);

// The console line that names them.
QString describeAppFolders(const AppFolders& folders);

} // namespace vorn
