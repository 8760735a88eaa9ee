#include "settingsrestore.h"

namespace vorn::settings {

RestoredSettings readSettings(const SettingsMap& map)
{
    // Read apart from the others, so that the window can say why a query was not used.
    const auto storedQuery = map.read(QString(kScreenQuery.name));
    const auto query = storedQuery ? kScreenQuery.convert(*storedQuery) : std::nullopt;
    return {.mode = read(map, kMode),
            .ip = read(map, kIP),
            .port = read(map, kPort),
            .invert = read(map, kColorInvert),
            .copyToClipboard = read(map, kCopy2Clip),
            .customFilename = read(map, kCustomFilename),
            .savePng = read(map, kSavePng),
            .filename = read(map, kFilename),
            .screenQuery = query.value_or(kScreenQuery.fallback),
            .screenQueryGiven = query.has_value(),
            .screenQueryRefused = storedQuery && !query};
}

} // namespace vorn::settings
