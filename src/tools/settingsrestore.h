#pragma once
// Reading the saved settings back at start-up: each key on its own (settingskeys.h), so
// that one missing or unreadable value costs only that setting.

#include "tools/settingskeys.h"
#include "tools/settingsstore.h"

#include <QString>

namespace vorn::settings {

struct RestoredSettings {
    int mode = kMode.fallback;
    QString ip = kIP.fallback;
    int port = kPort.fallback;
    bool invert = kColorInvert.fallback;
    bool copyToClipboard = kCopy2Clip.fallback;
    bool customFilename = kCustomFilename.fallback;
    bool savePng = kSavePng.fallback;
    QString filename = kFilename.fallback;
    QString screenQuery = kScreenQuery.fallback;
    bool screenQueryGiven = false;   // the user's own: stored, one line of text
    bool screenQueryRefused = false; // a stored query that is not one line of text
};

// Reads every key of settingskeys.h; a key that is missing or does not convert keeps its
// default and the others are read all the same.
RestoredSettings readSettings(const SettingsMap& map);

} // namespace vorn::settings
