#include "screenshot.h"

#include "core/diag.h"
#include "core/savefile.h"
#include "tools/validateutils.h"

#include <QDir>

#include <cstdint>
#include <cstring>

namespace vorn::screenshot {

std::pair<bool, std::string> fetch(Scpiclient& client)
{
    auto [ok, data] = client.run(CMD_TYPE::STR_ARGS, RET_TYPE::RAW_BIN, std::string(kScreenQuery));
    if (ok && data.empty()) {
        diag::say("empty screen data");
        return {false, {}};
    }
    return {ok, std::move(data)};
}

std::string invertColors(std::string data)
{
    if (data.size() <= kInvertKeep)
        return data;
    // 255 - b == b ^ 0xff, a word at a time.
    unsigned char* p = reinterpret_cast<unsigned char*>(data.data()) + kInvertKeep;
    std::size_t n = data.size() - kInvertKeep;
    constexpr std::uint64_t ones = ~std::uint64_t{0};
    for (; n >= sizeof ones; n -= sizeof ones, p += sizeof ones) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        w ^= ones;
        std::memcpy(p, &w, sizeof w);
    }
    for (; n > 0; --n, ++p)
        *p = static_cast<unsigned char>(~*p);
    return data;
}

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
    return {true, QDir::toNativeSeparators(QString::fromStdU16String(outcome.path.u16string()))};
}

} // namespace vorn::screenshot
