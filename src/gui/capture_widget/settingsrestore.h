#pragma once
// Reading the saved settings back at start-up: each key on its own, so that one missing
// or unreadable value costs only that setting.

#include "core/instrument.h"
#include "tools/settingsstore.h"

#include <QString>

#include <optional>

namespace vorn::gui {

struct RestoredSettings {
    int mode = 0; // PORT::TCP
    QString ip;
    int port = instrument::kDefaultTcpPort;
    bool invert = false;
    bool copyToClipboard = true;
    bool customFilename = false;
    QString filename;
};

// Reads "Mode", "IP", "Port", "ColorInvert", "Copy2Clip", "CustomFilename" and
// "Filename"; a key that is missing or does not convert keeps its default and the others
// are read all the same. A "Mode" other than 0 or 1 counts as TCP, so the window never
// starts without a link kind; a "Port" may hold any Unicode decimal digits (earlier files
// kept them as typed) and counts only from 0 to 65535; "CustomFilename" goes through the
// toolkit's boolean parse.
RestoredSettings readSettings(const SettingsMap& map);

// The toolkit's boolean parse: 1/0, true/false, yes/no, on/off, any letter case,
// unique prefixes accepted ("t", "of"); anything else is rejected.
std::optional<bool> parseToolkitBoolean(const QString& text);

} // namespace vorn::gui
