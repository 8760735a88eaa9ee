#pragma once
// Parts of a test that must not touch the test process itself (a file size limit, giving
// up root) run in a forked child, which reports back through its exit status. POSIX only.

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

namespace vorn::test {

// body()'s return value as the child's exit status; -1 when there was no child or it did
// not exit normally.
inline int exitOfChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// In a child: a write past `bytes` in any file fails (EFBIG) instead of killing the
// process; the limit binds root too.
inline void limitFileSize(std::size_t bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace vorn::test
