#pragma once
// ResMgr: the one resource store of the process, and the build side that registers files
// and writes the generated resource source.
//
// Run time: ResMgr::loadFromDict(tktr_res_pack::getRes()) once, then ResMgr::get(key).
// Build time: init(root), one register_() per file, pack(output).
// Refusals return false (or nothing) and most also write one diagnostic line.
// The store and the build-side fields are static members, process-wide and unlocked: one
// thread only. A ResMgr object is only a handle on them and holds nothing.

#include "resource/resdict.h"

#include <QString>

#include <optional>

namespace vorn::resource {

class ResMgr {
public:
    ResMgr() = default;

    // Adopts `res` whole as the store if it carries the pack tag and version (compared by
    // numeric value); otherwise leaves the store as it was.
    static bool loadFromDict(ResDict res);

    // The stored value, sharing the stored bytes rather than copying them.
    static std::optional<ResValue> get(QStringView key);

    // Sets the root that relative file paths are resolved against: an existing,
    // absolute directory.
    static bool init(const QString& path);

    // Reads the whole file and stores it under `key`; a relative path is joined to the
    // root. Needs a successful init() first. (`register` is a C++ keyword.)
    static bool register_(const QString& key, const QString& path);

    static bool _set(const QString& key, QByteArray data);

    // Writes the generated source file holding the whole store, encoded, to the absolute
    // file path `path`. The file is replaced atomically.
    static bool pack(const QString& path);

    // The keys in store order, for diagnostics.
    static QString toString();

private:
    // Starts with the pack tag and version.
    static ResDict _resources;
    static inline QString _res_path;
    static inline bool _res_path_initial = false;
};

} // namespace vorn::resource
