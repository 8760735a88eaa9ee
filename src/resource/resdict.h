#pragma once
// The map the resource manager keeps: text keys to integer, real or byte-string
// values, in insertion order.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::resource {

using ResValue = std::variant<qint64, double, QByteArray>;

class ResDict {
public:
    using Entry = std::pair<QString, ResValue>;

    ResDict() = default;
    // A repeated key keeps its first position and its last value, as with set().
    ResDict(std::initializer_list<Entry> entries);

    // Replaces the value in place when the key exists, else appends the entry.
    void set(const QString& key, ResValue value);
    // Null when the key is absent; the pointer is valid until the dictionary changes.
    const ResValue* find(QStringView key) const;

    qsizetype size() const { return qsizetype(entries_.size()); }
    QStringList keys() const;
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Equal means the same keys in the same order, each with a value of the same kind.
    friend bool operator==(const ResDict&, const ResDict&) = default;

private:
    std::vector<Entry>::const_iterator locate(QStringView key) const;

    std::vector<Entry> entries_;
};

} // namespace vorn::resource
