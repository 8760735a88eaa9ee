/*
 * Keeps one process-wide dictionary and serves both the build and the running program. At build
 * time init fixes the root directory, register_ reads files into the store, and pack encodes the
 * store and writes it out as C++ source. At run time loadFromDict checks the tag and version of a
 * decoded dictionary and adopts it, after which get looks values up. The store carries a tag and
 * version before anything is registered, so what pack writes passes those checks as long as the
 * two keys keep their values.
 */
#include "rescore.h"

#include "core/diag.h"
#include "resource/packcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vorn::resource {
namespace {

constexpr qint64 kMagic = 15215;
constexpr qint64 kVersion = 1;
// Well under every compiler's limit for one string literal (MSVC: about 16 KB).
constexpr qsizetype kPieceLength = 4000;

// Accepts an integer or a real, so the version 1.0 in the initial store equals kVersion 1. A
// missing key arrives as null, for which get_if also gives null, so it ends at false like a byte
// string.
bool numericEquals(const ResValue* value, qint64 expected)
{
    if (const auto* i = std::get_if<qint64>(value))
        return *i == expected;
    if (const auto* d = std::get_if<double>(value))
        return *d == static_cast<double>(expected);
    return false;
}

QByteArray generatedSource(const QByteArray& encoded)
{
    QByteArray src;
    src += "// 本文件为自动生成的资源文件, do not change it!\n"
           "#include \"resource/res.h\"\n"
           "#include \"resource/packcodec.h\"\n"
           "\n"
           "namespace vorn::resource {\n"
           "namespace {\n"
           "// One line of Base64, cut into literals that every compiler accepts.\n"
           "constexpr std::string_view kPieces[] = {\n";
    // mid() stops at the end of the text, so 9000 characters become pieces of 4000, 4000 and 1000.
    // The generated getRes() joins them without separators, so a cut may fall anywhere.
    for (qsizetype at = 0; at < encoded.size(); at += kPieceLength)
        src += "    \"" + encoded.mid(at, kPieceLength) + "\",\n";
    src += "};\n"
           "} // namespace\n"
           "\n"
           "const std::span<const std::string_view> tktr_res_pack::_data{kPieces};\n"
           "\n"
           "ResDict tktr_res_pack::getRes()\n"
           "{\n"
           "    QByteArray text;\n"
           "    for (const std::string_view piece : _data)\n"
           "        text.append(piece.data(), qsizetype(piece.size()));\n"
           "    return decodePack(text);\n"
           "}\n"
           "\n"
           "} // namespace vorn::resource\n";
    return src;
}

} // namespace

ResDict ResMgr::_resources{{QStringLiteral("magic_key"), kMagic}, {QStringLiteral("version"), 1.0}};

bool ResMgr::loadFromDict(ResDict res)
{
    if (!numericEquals(res.find(u"magic_key"), kMagic)) {
        diag::line("校验资源失败");
        return false;
    }
    if (!numericEquals(res.find(u"version"), kVersion)) {
        diag::line("校验资源版本失败");
        return false;
    }
    // Replaces rather than merges: entries registered before this call are gone.
    _resources = std::move(res);
    return true;
}

std::optional<ResValue> ResMgr::get(QStringView key)
{
    if (const ResValue* value = _resources.find(key))
        return *value;
    return std::nullopt;
}

bool ResMgr::init(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        diag::line("资源查找路径应设置为已经存在的目录");
        return false;
    }
    if (!info.isAbsolute()) {
        diag::line("资源查找路径应设置为绝对路径");
        return false;
    }
    _res_path = path;
    _res_path_initial = true;
    return true;
}

bool ResMgr::register_(const QString& key, const QString& path)
{
    if (!_res_path_initial) {
        diag::line("资源路径未初始化完成");
        return false;
    }
    const QString full = QDir(_res_path).filePath(path);
    if (!QFileInfo(full).isFile()) {
        diag::line("路径应为文件");
        return false;
    }
    QFile file(full);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // Covers both steps above: a failed open and a failed read each leave an error set, so partial
    // bytes are not stored. An empty file sets none and is stored as an empty value.
    if (file.error() != QFileDevice::NoError) {
        diag::line("注册文件资源有异常");
        return false;
    }
    return _set(key, std::move(data));
}

bool ResMgr::_set(const QString& key, QByteArray data)
{
    _resources.set(key, std::move(data));
    return true;
}

bool ResMgr::pack(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute()) {
        diag::line("导出必须是绝对路径");
        return false;
    }
    if (!info.dir().exists()) {
        diag::line("导出文件所在目录不存在");
        return false;
    }
    if (info.isDir()) {
        diag::line("导出路径应该为文件");
        return false;
    }
    try {
        const QByteArray text = generatedSource(encodePack(_resources));
        // Written whole or not at all, so a failed build step never leaves a stale-looking half file.
        QSaveFile file(path);
        // commit() is reached only when the full length was written; leaving the scope without it
        // discards the temporary file and keeps a previous output.
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
            return true;
    } catch (const PackError&) {
    }
    diag::line("导出资源有异常");
    return false;
}

QString ResMgr::toString()
{
    return QLatin1Char('[') + _resources.keys().join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace vorn::resource
