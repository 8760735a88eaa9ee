#pragma once
// ResMgr: a handle on the one resource store of the program, and the build side that
// registers files and writes the generated resource source.
//
// Run time: ResMgr().loadFromDict(tktr_res_pack::getRes()) once, then get() per key.
// Build time: init(root), one register_() per file, pack(output).
// Refusals return false (or nothing) and most also write one diagnostic line.
// The store and the build-side fields are process-wide and unlocked: one thread only.

#include "resdict.h"

#include <QString>

#include <optional>

namespace vorn::tools {

class ResMgr {
public:
    // Only a handle: every ResMgr sees the same store.
    ResMgr() = default;

    // Adopts `res` whole as the store if it carries the pack tag and version (compared by
    // numeric value); otherwise leaves the store as it was.
    bool loadFromDict(ResDict res);

    // The stored value, sharing the stored bytes rather than copying them.
    std::optional<ResValue> get(QStringView key) const;

    // Sets the root that relative file paths are resolved against: an existing,
    // absolute directory.
    static bool init(const QString& path);

    // Reads the whole file and stores it under `key`; a relative path is joined to the
    // root. Needs a successful init() first. (`register` is a C++ keyword.)
    bool register_(const QString& key, const QString& path);

    bool _set(const QString& key, QByteArray data);

    // Writes the generated source file holding the whole store, encoded, to the absolute
    // file path `path`. The file is replaced atomically.
    bool pack(const QString& path) const;

    // The keys in store order, for diagnostics.
    QString toString() const;

private:
    // The one store of the whole process, shared by every handle.
    static ResDict& _process_store();
    static inline QString _res_path;
    static inline bool _res_path_initial = false;
};

} // namespace vorn::tools
