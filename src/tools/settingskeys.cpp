#include "settingskeys.h"

#include "tools/validateutils.h"

#include <QMetaType>

#include <array>
#include <utility>

namespace vorn::settings {
namespace detail {

std::optional<int> linkIndex(const QVariant& stored)
{
    bool ok = false;
    // Text is trimmed before parsing, so " 1 " gives 1; "2" parses but fails the range test below,
    // and "x" leaves ok false.
    const int n = stored.typeId() == QMetaType::QString ? stored.toString().trimmed().toInt(&ok) : stored.toInt(&ok);
    return ok && (n == 0 || n == 1) ? std::optional<int>(n) : std::nullopt;
}

std::optional<QString> text(const QVariant& stored) { return stored.toString(); }

std::optional<int> portNumber(const QVariant& stored)
{
    const QString digits = stored.toString().trimmed();
    if (!tools::IPPORTFullValidate(digits))
        return std::nullopt;
    // toInt() does not read digits of other scripts, so they are mapped to ASCII first.
    return tools::AsciiDigits(digits).toInt();
}

// A stored "false" text reads as off, a text that is no boolean as unreadable.
std::optional<bool> truth(const QVariant& stored)
{
    // QVariant::toBool() takes text other than empty, "0" and "false" as true, so "off" would read
    // as on; text therefore goes through the parser.
    if (stored.typeId() == QMetaType::QString)
        return parseToolkitBoolean(stored.toString());
    return stored.toBool();
}

std::optional<bool> toolkitTruth(const QVariant& stored) { return parseToolkitBoolean(stored.toString()); }

QVariant asciiDigits(const QString& text) { return tools::AsciiDigits(text); }

std::optional<QString> screenQuery(const QVariant& stored)
{
    // An INI value with unquoted commas (":DISP:DATA? ON,OFF,PNG") reads back as a list.
    const QString query =
        stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(QLatin1Char(',')) : stored.toString();
    return instrument::usableQuery(query.toStdString()) ? std::optional<QString>(query) : std::nullopt;
}

} // namespace detail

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
        // The text may be a prefix of a word: "t" matches only true and "of" only off, while
        // "trues" matches nothing.
        if (!word.startsWith(text, Qt::CaseInsensitive))
            continue;
        if (found) // "o" could be on or off
            return std::nullopt;
        found = value;
    }
    return found;
}

} // namespace vorn::settings
