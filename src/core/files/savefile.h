#pragma once
// Saving a file so that a failure part-way never costs the user a file: the bytes go to a
// temporary file beside the target, which is then moved into place in one step. A crash,
// a full disk or a failed write leaves any earlier file of that name as it was and no
// cut-off file under the target's name.

#include "core/files/filename.h"
#include "core/result.h"

#include <filesystem>
#include <string_view>

namespace vorn::files {

// The file written, or why nothing was: NotWritable when the folder refuses new files
// (permissions, read-only file system), WriteFailed for anything else (no such folder,
// disk full, a folder holds the name).
using Saved = Result<std::filesystem::path>;

// replace: an existing file of the target's name is replaced. Otherwise an existing file
// is never replaced: the first free one of "stem.ext", "stem-2.ext", "stem-3.ext", ... is
// taken, and taking it is the same step as the move, so two programs saving under one
// name at once still get two files.
Saved saveFile(const std::filesystem::path& target, std::string_view data, bool replace);

// saveFile into dir under a screenshot name (a custom one replaces its file), with a
// failure reported as one console line: "文件不可写" when the directory refuses new files,
// "写文件异常" otherwise.
Saved saveScreenshot(const std::filesystem::path& dir, const FileName& name, std::string_view data);

} // namespace vorn::files
