/*
 * Keeps a vector of key-value pairs in which a key occurs once, because the constructor adds its
 * entries through set(), which looks for the key first. Lookups scan from the front, so their cost
 * grows with the number of entries.
 */
#include "resdict.h"

#include <algorithm>

namespace vorn::resource {

ResDict::ResDict(std::initializer_list<Entry> entries)
{
    for (const auto& [key, value] : entries)
        set(key, value);
}

std::vector<ResDict::Entry>::const_iterator ResDict::locate(QStringView key) const
{
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
}

void ResDict::set(const QString& key, ResValue value)
{
    const auto it = locate(key);
    // The iterator from locate() is const, so its distance from the start is used to index the
    // writable entry.
    if (it != entries_.end())
        entries_[std::size_t(it - entries_.begin())].second = std::move(value);
    else
        entries_.emplace_back(key, std::move(value));
}

const ResValue* ResDict::find(QStringView key) const
{
    const auto it = locate(key);
    return it != entries_.end() ? &it->second : nullptr;
}

QStringList ResDict::keys() const
{
    QStringList out;
    out.reserve(size());
    for (const auto& entry : entries_)
        out.append(entry.first);
    return out;
}

} // namespace vorn::resource
