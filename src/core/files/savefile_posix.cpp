#include "core/files/savefile_os.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vorn::files::os {
namespace {

Failure failureOf(int err)
{
    switch (err) {
    case EEXIST:
        return Failure::NameTaken;
    case EACCES:
    case EPERM:
    case EROFS:
        return Failure::NotWritable;
    default:
        return Failure::WriteFailed;
    }
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// Between the two steps an empty file stands at `to`.
Status moveByReserving(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failureOf(errno);
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return failureOf(err);
    }
    return {};
}

Status writeNew(const std::filesystem::path& path, std::string_view data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failureOf(errno);
    errno = 0;
    int err = writeAll(fd, data) ? 0 : (errno ? errno : EIO);
    // close reports write-back failures of some file systems (NFS, a full quota).
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0)
        return {};
    ::unlink(path.c_str());
    return err == EEXIST ? Failure::WriteFailed : failureOf(err);
}

Status move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace)
{
    if (replace)
        return ::rename(from.c_str(), to.c_str()) == 0 ? Status() : failureOf(errno);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return failureOf(errno);
#endif
    return moveByReserving(from, to);
}

} // namespace vorn::files::os
