#pragma once
// The capture pipeline shared by the window and the command-line client: fetch the
// screen over an open link, invert it when asked, name the file, save it.

#include "core/connection.h"

#include <QDateTime>
#include <QString>

#include <string>
#include <string_view>
#include <utility>

namespace vorn::screenshot {

inline constexpr std::string_view kScreenQuery = ":display:data?";

// Bytes at the front of the image that inversion leaves as they are.
inline constexpr std::size_t kInvertKeep = 65;

// Sends the screen query and reads the block. Blocks until the reply is complete or
// the link fails. A reply of zero bytes counts as a failure: there is nothing to save.
std::pair<bool, std::string> fetch(Scpiclient& client);

// Every byte from offset 65 on becomes 255 - b; shorter input comes back unchanged.
std::string invertColors(std::string data);

// The custom name plus ".bmp" when it is in use and non-empty, otherwise
// "VORN-yyyy-MM-dd-hh-mm-ss.bmp" at the given local time. A custom name that could
// leave the directory (one that fails the file-name check) is not used.
QString fileName(bool customOn, const QString& customName, const QDateTime& now);

struct SaveResult {
    bool ok = false;
    QString path; // full path with the platform's separators; empty unless ok
};

// Writes the bytes to dir/name, replacing a file of that name without asking. A write
// that fails part-way removes the cut-off file. Failures are reported as one console line.
SaveResult save(const QString& dir, const QString& name, std::string_view data);

} // namespace vorn::screenshot
