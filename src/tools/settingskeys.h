#pragma once
// The window's settings keys, each in one row: its name in "serial.ini", the value the
// window starts with when the key is missing or does not convert, how a stored value is
// read back, and what the window writes at each change of its control. The restore and
// the handlers' writes reach the store through these rows only.

#include "core/instrument/instrument.h"
#include "tools/settingsstore.h"

#include <QLatin1StringView>
#include <QString>
#include <QVariant>

#include <optional>
#include <type_traits>

namespace vorn::settings {

// A key the window reads at start.
template <typename V>
struct ReadKey {
    QLatin1StringView name;
    V fallback;
    // The setting a stored value gives, or nothing when it does not convert.
    std::optional<V> (*convert)(const QVariant& stored);
};

// A key the window also writes, in the form `stored` gives.
template <typename V, typename W = V>
struct Key : ReadKey<V> {
    QVariant (*stored)(const W& value);
};

namespace detail {
std::optional<int> linkIndex(const QVariant& stored);
std::optional<QString> text(const QVariant& stored);
std::optional<int> portNumber(const QVariant& stored);
std::optional<bool> truth(const QVariant& stored);
std::optional<bool> toolkitTruth(const QVariant& stored);
std::optional<QString> screenQuery(const QVariant& stored);
QVariant asciiDigits(const QString& text);

template <typename T>
QVariant plain(const T& value)
{
    return QVariant::fromValue(value);
}
} // namespace detail

// | key              | default | read back as                               | written as              |
// |------------------|---------|--------------------------------------------|-------------------------|
// | "Mode"           | 0 (TCP) | integer, 0 or 1 (else the default)         | the link option's index |
// | "IP"             | empty   | text                                       | text as typed           |
// | "Port"           | 5025    | integer 0-65535, any Unicode digits        | text in ASCII digits    |
// | "ColorInvert"    | off     | truth value                                | boolean                 |
// | "Copy2Clip"      | on      | truth value                                | boolean                 |
// | "CustomFilename" | off     | text, through the toolkit's boolean parse  | boolean                 |
// | "SavePng"        | off     | truth value                                | boolean                 |
// | "Filename"       | empty   | text                                       | never                   |
// | "ScreenQuery"    | :display:data? | one line of text (usableQuery)      | never                   |
//
// A "Mode" other than 0 or 1 would leave the window without a link kind. Earlier files
// kept the port as typed. "Filename" is read at start but never written: edits of the
// file name are not kept, as the window has always done. "ScreenQuery" is there only for
// an instrument of another kind, and only where the user put it.
inline const Key<int> kMode{{QLatin1StringView("Mode"), 0, detail::linkIndex}, detail::plain<int>};
inline const Key<QString> kIP{{QLatin1StringView("IP"), QString(), detail::text}, detail::plain<QString>};
inline const Key<int, QString> kPort{{QLatin1StringView("Port"), instrument::kDefaultTcpPort, detail::portNumber},
                                     detail::asciiDigits};
inline const Key<bool> kColorInvert{{QLatin1StringView("ColorInvert"), false, detail::truth}, detail::plain<bool>};
inline const Key<bool> kCopy2Clip{{QLatin1StringView("Copy2Clip"), true, detail::truth}, detail::plain<bool>};
inline const Key<bool> kCustomFilename{{QLatin1StringView("CustomFilename"), false, detail::toolkitTruth},
                                       detail::plain<bool>};
// Screenshots as PNG instead of BMP; a key of its own, so a file without it keeps BMP.
inline const Key<bool> kSavePng{{QLatin1StringView("SavePng"), false, detail::truth}, detail::plain<bool>};
inline const ReadKey<QString> kFilename{QLatin1StringView("Filename"), QString(), detail::text};
inline const ReadKey<QString> kScreenQuery{QLatin1StringView("ScreenQuery"),
                                           QString::fromUtf8(instrument::kScreenQuery), detail::screenQuery};

// The stored value of `key`, or its default when the key is missing or does not convert.
template <typename V>
V read(const SettingsMap& map, const ReadKey<V>& key)
{
    const auto stored = map.read(QString(key.name));
    return stored ? key.convert(*stored).value_or(key.fallback) : key.fallback;
}

template <typename V, typename W>
void write(SettingsMap& map, const Key<V, W>& key, const std::type_identity_t<W>& value)
{
    map.write(QString(key.name), key.stored(value));
}

// The toolkit's boolean parse: 1/0, true/false, yes/no, on/off, any letter case,
// unique prefixes accepted ("t", "of"); anything else is rejected.
std::optional<bool> parseToolkitBoolean(const QString& text);

} // namespace vorn::settings
