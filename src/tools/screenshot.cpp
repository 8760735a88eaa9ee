#include "screenshot.h"

#include "core/diag.h"
#include "tools/validateutils.h"

#include <QDir>
#include <QFile>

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

QString fileName(bool customOn, const QString& customName, const QDateTime& now)
{
    if (customOn && !customName.isEmpty()) {
        if (tools::FileNameInputValidate(customName))
            return customName + QStringLiteral(".bmp");
        diag::say("invalid file name", customName.toStdString(), "- using the time-stamped name");
    }
    return QStringLiteral("VORN-") + now.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) +
           QStringLiteral(".bmp");
}

SaveResult save(const QString& dir, const QString& name, std::string_view data)
{
    const QString path = QDir::toNativeSeparators(QDir(dir).absoluteFilePath(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        diag::say(file.error() == QFileDevice::PermissionsError ? "文件不可写" : "写文件异常");
        return {};
    }
    const auto size = static_cast<qsizetype>(data.size());
    if (file.write(data.data(), size) != size || !file.flush()) {
        // A cut-off image would look like a screenshot; leave none.
        file.remove();
        diag::say("写文件异常");
        return {};
    }
    return {true, path};
}

} // namespace vorn::screenshot
