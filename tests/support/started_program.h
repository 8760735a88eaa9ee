#pragma once
// A built program of ours started with its standard error on a pseudo-terminal or on a
// pipe whose other end the test reads while the program runs, for tests of what a person
// at a terminal sees and of interrupting a program. Standard output goes to a file. POSIX
// only.

#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vorn::test {

class StartedProgram {
public:
    enum class Stderr { Terminal, Pipe };

    // ignored: signals the program starts with ignored, as a shell starts a background job.
    StartedProgram(const std::string& exe, const std::vector<std::string>& args, Stderr where,
                   const std::filesystem::path& out, const std::vector<int>& ignored = {})
    {
        int ours = -1;
        int theirs = -1;
        if (where == Stderr::Terminal) {
            if (::openpty(&ours, &theirs, nullptr, nullptr, nullptr) != 0)
                return;
            // The bytes as the program wrote them, without the terminal's "\n" to "\r\n".
            termios mode{};
            ::tcgetattr(theirs, &mode);
            mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            ::tcsetattr(theirs, TCSANOW, &mode);
        } else {
            int ends[2];
            if (::pipe(ends) != 0)
                return;
            ours = ends[0];
            theirs = ends[1];
        }
        // Only the child's descriptor 2 may keep the other end open, or its end never shows.
        ::fcntl(ours, F_SETFD, FD_CLOEXEC);
        ::fcntl(theirs, F_SETFD, FD_CLOEXEC);
        err_fd_ = ours;
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<std::string> words{exe};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out_fd, STDOUT_FILENO);
            ::dup2(theirs, STDERR_FILENO);
            // A test run as a background job starts with SIGINT ignored, which exec would keep.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            for (const int sig : ignored)
                ::signal(sig, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(theirs);
        ::close(out_fd);
    }

    ~StartedProgram()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_fd_ >= 0)
            ::close(err_fd_);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Reads standard error until done(err()) holds; false when the program closed it first.
    bool readErrUntil(const std::function<bool(const std::string&)>& done)
    {
        while (!done(err_))
            if (!readSome())
                return false;
        return true;
    }

    void signal(int sig) const { ::kill(pid_, sig); }

    // Reads standard error to its end and waits for the program: its exit status, or -1
    // when it did not start or did not exit normally.
    int finish()
    {
        while (readSome()) {
        }
        if (pid_ <= 0)
            return -1;
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Standard error as far as it has been read.
    const std::string& err() const { return err_; }

private:
    // False at the end of standard error (a terminal gives EIO once its last writer has
    // gone). A program that hangs is killed after the whole-program limit.
    bool readSome()
    {
        if (err_fd_ < 0)
            return false;
        pollfd p{err_fd_, POLLIN, 0};
        const int n = ::poll(&p, 1, kProgramTimeLimitSeconds * 1000);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0) {
            if (pid_ > 0)
                ::kill(pid_, SIGKILL);
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(err_fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            return true;
        if (got <= 0)
            return false;
        err_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int err_fd_ = -1; // the test's end of standard error
    std::string err_;
};

} // namespace vorn::test
