#include "core/files/savefile_os.h"

#include <windows.h>

#include <limits>

namespace vorn::files::os {
namespace {

Failure failureOf(DWORD err)
{
    switch (err) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return Failure::NameTaken;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return Failure::NotWritable;
    default:
        return Failure::WriteFailed;
    }
}

bool writeAll(HANDLE file, std::string_view data)
{
    while (!data.empty()) {
        const DWORD chunk = data.size() > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                                            : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0)
            return false;
        data.remove_prefix(written);
    }
    return true;
}

} // namespace

Status writeNew(const std::filesystem::path& path, std::string_view data)
{
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failureOf(::GetLastError());
    DWORD err = writeAll(file, data) ? ERROR_SUCCESS : ::GetLastError();
    if (!::CloseHandle(file) && err == ERROR_SUCCESS)
        err = ::GetLastError();
    if (err == ERROR_SUCCESS)
        return {};
    ::DeleteFileW(path.c_str());
    const Failure why = failureOf(err);
    return why == Failure::NameTaken ? Failure::WriteFailed : why;
}

Status move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists, in the same step.
    const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (::MoveFileExW(from.c_str(), to.c_str(), flags))
        return {};
    const DWORD err = ::GetLastError();
    // Windows calls a directory standing at the name "access denied"; the folder itself
    // takes files, so it is not a folder that refuses them.
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (err == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Failure::WriteFailed;
    return failureOf(err);
}

} // namespace vorn::files::os
