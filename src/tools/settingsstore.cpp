/*
 * Two settings stores behind one interface, an INI file through QSettings and a map in memory;
 * both answer a missing key with nullopt, which a caller can tell from a stored but invalid
 * QVariant.
 */
#include "settingsstore.h"

#include "core/diag.h"

namespace vorn {

SettingsStore::SettingsStore(const QString& iniPath) : settings_(iniPath, QSettings::IniFormat) {}

std::optional<QVariant> SettingsStore::read(const QString& key) const
{
    if (!settings_.contains(key))
        return std::nullopt;
    return settings_.value(key);
}

void SettingsStore::write(const QString& key, const QVariant& value) { settings_.setValue(key, value); }

bool SettingsStore::persist()
{
    settings_.sync();
    const bool ok = settings_.status() == QSettings::NoError;
    // failing_ still holds the previous outcome here: of fail, fail, success, fail, the first and
    // the fourth call print.
    if (!ok && !failing_)
        diag::say("cannot write the settings file", settings_.fileName().toStdString(),
                  "- changes are kept until the program ends");
    failing_ = !ok;
    return ok;
}

std::optional<QVariant> MemorySettings::read(const QString& key) const
{
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void MemorySettings::write(const QString& key, const QVariant& value) { values_[key] = value; }

} // namespace vorn
