#pragma once
// The settings the window keeps between runs. The window reads and writes a
// SettingsMap by key and calls a separate save callback after each write.

#include <QSettings>
#include <QString>
#include <QVariant>

#include <map>
#include <optional>

namespace vorn {

class SettingsMap {
public:
    virtual ~SettingsMap() = default;
    // Empty when the key is not stored.
    virtual std::optional<QVariant> read(const QString& key) const = 0;
    virtual void write(const QString& key, const QVariant& value) = 0;
};

// Keeps the values in an INI file. Writes stay in memory until persist().
class SettingsStore final : public SettingsMap {
public:
    explicit SettingsStore(const QString& iniPath);

    std::optional<QVariant> read(const QString& key) const override;
    void write(const QString& key, const QVariant& value) override;
    // Writes the current values to the file; false when the file could not be written.
    // The first failure after a success (or after the start) writes one console line, so a
    // read-only folder or a full disk is told once, not at every keystroke.
    bool persist();

private:
    QSettings settings_;
    bool failing_ = false;
};

// A map that lives only in memory: the window's own when it is given no store.
class MemorySettings final : public SettingsMap {
public:
    std::optional<QVariant> read(const QString& key) const override;
    void write(const QString& key, const QVariant& value) override;

private:
    std::map<QString, QVariant> values_;
};

} // namespace vorn
