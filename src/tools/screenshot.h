#pragma once
// The file side of a capture, shared by the window and the command-line client: name the
// file, save it (the instrument side is core/capture).

#include <QDateTime>
#include <QString>

#include <string_view>

namespace vorn::screenshot {

struct FileName {
    QString name;
    // The user's own name: it replaces a file of that name. A time-stamped name never
    // replaces anything; save numbers it instead.
    bool custom = false;
};

// The custom name plus ".bmp" when it is in use and non-empty, otherwise
// "VORN-yyyy-MM-dd-hh-mm-ss.bmp" at the given local time. A custom name that fails
// FileNameSaveValidate (one that could leave the directory, or that Windows cannot hold)
// is not used: one console line, then the time-stamped name.
FileName fileName(bool customOn, const QString& customName, const QDateTime& now);

struct SaveResult {
    bool ok = false;
    QString path; // full path with the platform's separators; empty unless ok
};

// Writes the bytes into dir all at once or not at all (files::saveFile): a custom name
// replaces its file; a time-stamped name that is taken becomes "VORN-...-ss-2.bmp", "-3",
// ..., whichever is free first, and path names the file actually written. A failure is
// reported as one console line: "文件不可写" when the directory refuses new files,
// "写文件异常" otherwise.
SaveResult save(const QString& dir, const FileName& name, std::string_view data);

} // namespace vorn::screenshot
