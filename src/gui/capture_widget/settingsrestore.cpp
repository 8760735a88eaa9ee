#include "settingsrestore.h"

#include "tools/validateutils.h"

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

// The stored boolean's truth; a stored "false" text reads as off, a text that is no
// boolean as unreadable.
std::optional<bool> truthValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return parseToolkitBoolean(v.toString());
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
    const auto read = [&map](const char* key) { return map.read(QString::fromLatin1(key)); };

    if (const auto mode = read("Mode")) {
        if (const auto value = toInt(*mode); value && (*value == 0 || *value == 1))
            s.mode = *value;
    }
    if (const auto ip = read("IP"))
        s.ip = ip->toString();
    if (const auto port = read("Port")) {
        const QString text = port->toString().trimmed();
        if (tools::IPPORTFullValidate(text))
            s.port = tools::AsciiDigits(text).toInt();
    }
    if (const auto invert = read("ColorInvert"))
        s.invert = truthValue(*invert).value_or(s.invert);
    if (const auto copy = read("Copy2Clip"))
        s.copyToClipboard = truthValue(*copy).value_or(s.copyToClipboard);
    if (const auto custom = read("CustomFilename"))
        s.customFilename = parseToolkitBoolean(custom->toString()).value_or(s.customFilename);
    if (const auto filename = read("Filename"))
        s.filename = filename->toString();
    return s;
}

} // namespace vorn::gui
