/*
 * Names a capture and writes it to disk. The flag that fileName sets for a user's own name travels
 * in FileName to save, which hands it to files::saveFile to decide between replacing and
 * numbering.
 */
#include "screenshot.h"

#include "core/diag.h"
#include "core/savefile.h"
#include "tools/validateutils.h"

#include <QDir>


namespace vorn::screenshot {

FileName fileName(bool customOn, const QString& customName, const QDateTime& now)
{
    if (customOn && !customName.isEmpty()) {
        if (tools::FileNameSaveValidate(customName))
            return {customName + QStringLiteral(".bmp"), true};
        diag::say("invalid file name", customName.toStdString(), "- using the time-stamped name");
    }
    return {QStringLiteral("VORN-") + now.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) + QStringLiteral(".bmp"),
            false};
}

SaveResult save(const QString& dir, const FileName& name, std::string_view data)
{
    const auto outcome =
        files::saveFile(QDir(dir).filesystemAbsolutePath() / name.name.toStdU16String(), data, name.custom);
    if (!outcome.ok()) {
        diag::say(outcome.error == files::SaveError::NotWritable ? "文件不可写" : "写文件异常");
        return {};
    }
    // The path comes from the outcome, not from the requested name, since saving may have numbered
    // the file.
    return {true, QDir::toNativeSeparators(QString::fromStdU16String(outcome.path.u16string()))};
}

} // namespace vorn::screenshot
