#include "settingsrestore.h"

#include <QMetaType>

#include <array>
#include <utility>

namespace vorn::gui {
namespace {

std::optional<int> toInt(const QVariant& v)
{
    bool ok = false;
    const int n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toInt(&ok) : v.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The stored boolean's truth; a stored "false" text reads as off.
bool truthValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        return parseToolkitBoolean(s).value_or(!s.isEmpty());
    }
    return v.toBool();
}

} // namespace

std::optional<bool> parseToolkitBoolean(const QString& text)
{
    static const std::array<std::pair<QLatin1StringView, bool>, 6> words = {{
        {QLatin1StringView("true"), true},
        {QLatin1StringView("false"), false},
        {QLatin1StringView("yes"), true},
        {QLatin1StringView("no"), false},
        {QLatin1StringView("on"), true},
        {QLatin1StringView("off"), false},
    }};
    if (text == QLatin1StringView("1"))
        return true;
    if (text == QLatin1StringView("0"))
        return false;
    if (text.isEmpty())
        return std::nullopt;
    std::optional<bool> found;
    for (const auto& [word, value] : words) {
        if (!word.startsWith(text, Qt::CaseInsensitive))
            continue;
        if (found) // "o" could be on or off
            return std::nullopt;
        found = value;
    }
    return found;
}

RestoredSettings readSettings(const SettingsMap& map)
{
    RestoredSettings s;

    const auto mode = map.read(QStringLiteral("Mode"));
    if (!mode)
        return s;
    const auto modeValue = toInt(*mode);
    if (!modeValue)
        return s;
    s.mode = (*modeValue == 0 || *modeValue == 1) ? *modeValue : 0;

    const auto ip = map.read(QStringLiteral("IP"));
    if (!ip)
        return s;
    s.ip = ip->toString();

    const auto port = map.read(QStringLiteral("Port"));
    const auto portValue = port ? toInt(*port) : std::nullopt;
    if (!portValue)
        return s;
    s.port = *portValue;

    const auto invert = map.read(QStringLiteral("ColorInvert"));
    if (!invert)
        return s;
    s.invert = truthValue(*invert);

    const auto copy = map.read(QStringLiteral("Copy2Clip"));
    if (!copy)
        return s;
    s.copyToClipboard = truthValue(*copy);

    const auto custom = map.read(QStringLiteral("CustomFilename"));
    if (!custom)
        return s;
    s.customFilename = custom->toString();

    const auto filename = map.read(QStringLiteral("Filename"));
    if (!filename)
        return s;
    s.filename = filename->toString();
    return s;
}

} // namespace vorn::gui
