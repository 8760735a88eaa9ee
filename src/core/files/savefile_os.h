#pragma once
// The file operations behind saveFile, one implementation file per platform
// (savefile_posix.cpp, savefile_win.cpp).

#include "core/result.h"

#include <filesystem>
#include <string_view>

namespace vorn::files::os {

// Both fail with NameTaken, NotWritable (the folder refuses new files) or WriteFailed.

// Creates a new file (NameTaken when the name is taken) and writes every byte to it. On
// any failure after creating it, the file is removed again.
Status writeNew(const std::filesystem::path& path, std::string_view data);

// Renames `from` to `to` in one step. replace false: NameTaken when `to` is there, and
// then nothing is changed.
Status move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

#ifndef _WIN32
// move's no-replace step where the file system has no atomic one (renameat2 refuses):
// takes `to` exclusively, then renames over what it took. Reachable here so that it is
// tested where renameat2 works.
Status moveByReserving(const std::filesystem::path& from, const std::filesystem::path& to);
#endif

} // namespace vorn::files::os
