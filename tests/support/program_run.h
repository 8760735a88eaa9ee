#pragma once
// Runs a built program of ours through the shell, its standard output and error caught
// in files of a directory, for tests of whole programs.

#include "support/readfile.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vorn::test {

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

// A program that hangs is stopped after this and fails its test with exit 124.
inline constexpr int kProgramTimeLimitSeconds = 60;

// args are shell words, quoted by the caller; "out" and "err" in dir are overwritten.
inline Outcome runProgram(const std::string& exe, const std::string& args, const std::filesystem::path& dir)
{
    const std::string cmd = "timeout -k 5 " + std::to_string(kProgramTimeLimitSeconds) + " '" + exe + "' " + args
                            + " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

} // namespace vorn::test
