#pragma once
// Screenshot file names: the time-stamped name, a custom name and the check it must pass
// before a file is saved under it. Names are UTF-8.

#include <ctime>
#include <string>
#include <string_view>

namespace vorn::files {

// The nine characters Windows forbids in a file name.
inline constexpr std::string_view kForbiddenNameChars = "\\/:*?\"<>|";

// A custom name may be saved under: UTF-8 text, none of the nine characters, no control character,
// no trailing dot or space, and not a device name of Windows (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9 in any letter case, with or without an extension), whatever the
// platform, since a settings file moves between machines.
bool usableFileName(std::string_view name);

struct FileName {
    std::string name; // with its extension
    // Saved over a file of that name (the user's own name, outside a series); otherwise
    // saveFile numbers it, as it always does a time-stamped name.
    bool replaces = false;
};

// The custom name plus the extension when it is in use and non-empty, otherwise
// "VORN-YYYY-MM-DD-hh-mm-ss" plus the extension at the given local time. A custom name that
// is not usableFileName is not used: one console line, then the time-stamped name.
FileName screenshotName(bool customOn, const std::string& customName, const std::tm& localTime,
                        std::string_view extension = ".bmp");

// The current local time.
std::tm localNow();

} // namespace vorn::files
