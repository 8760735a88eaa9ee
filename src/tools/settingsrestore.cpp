#include "settingsrestore.h"

namespace vorn::settings {

RestoredSettings readSettings(const SettingsMap& map)
{
    return {.mode = read(map, kMode),
            .ip = read(map, kIP),
            .port = read(map, kPort),
            .invert = read(map, kColorInvert),
            .copyToClipboard = read(map, kCopy2Clip),
            .customFilename = read(map, kCustomFilename),
            .savePng = read(map, kSavePng),
            .filename = read(map, kFilename),
            .screenQuery = read(map, kScreenQuery)};
}

} // namespace vorn::settings
