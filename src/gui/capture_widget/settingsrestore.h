#pragma once
// Reading the saved settings back at start-up: the fixed key order, the conversions,
// and the rule that the first missing or unconvertible key ends the reading.

#include "tools/settingsstore.h"

#include <QString>

#include <optional>

namespace vorn::gui {

struct RestoredSettings {
    int mode = 0; // PORT::TCP
    QString ip;
    int port = 5025;
    bool invert = false;
    bool copyToClipboard = true;
    QString customFilename = QStringLiteral("0"); // applied through the toolkit's boolean parse
    QString filename;
};

// Reads "Mode", "IP", "Port", "ColorInvert", "Copy2Clip", "CustomFilename", "Filename"
// in that order; the first key that is missing or does not convert keeps its default,
// and so do all later keys. A "Mode" other than 0 or 1 counts as TCP and the reading
// goes on, so the window never starts without a link kind.
RestoredSettings readSettings(const SettingsMap& map);

// The toolkit's boolean parse: 1/0, true/false, yes/no, on/off, any letter case,
// unique prefixes accepted ("t", "of"); anything else is rejected.
std::optional<bool> parseToolkitBoolean(const QString& text);

} // namespace vorn::gui
