#pragma once
// The two places the window may keep serial.ini, for a program that has no Qt to ask: the
// program's own folder (portable use), and the user's configuration folder as Qt names it
// for organisation "VORN" and application "vorn-screenshot".

#include <filesystem>
#include <string_view>

namespace vorn::platform {

// Empty when the system does not say.
std::filesystem::path programFolder();
// Linux: $XDG_CONFIG_HOME (or ~/.config)/VORN/vorn-screenshot; Windows:
// %LOCALAPPDATA%\VORN\vorn-screenshot. Empty when neither variable is set.
std::filesystem::path configFolder();

// A file of the user's that both programs read (kinds.ini): in the first of the two folders
// that holds one, else the program's; empty when the system names neither folder.
std::filesystem::path userFile(std::string_view name);

} // namespace vorn::platform
