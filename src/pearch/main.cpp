// vorn-pearch: says whether Windows executables are 32-bit or 64-bit, from their PE headers.

#include "pearch/pearch.h"
#include "vorn/version.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "Usage: vorn-pearch [--] FILE...\n"
    "Prints for each Windows executable or DLL whether it is 32-bit (x86), 64-bit (x86-64)\n"
    "or for another machine, as its PE header says.\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "Exit status: 0 every file was read, 1 a file could not be read, 2 bad usage.\n";

// Returns the exit status so that callers can report and leave in one statement.
int badUsage(const std::string& why)
{
    std::fprintf(stderr, "vorn-pearch: %s\nUsage: vorn-pearch [--] FILE... (--help for more)\n", why.c_str());
    return kUsage;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Only the first "--" is consumed; everything after it is a file name, even "--help" or
        // another "--".
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            // Arguments are handled in order, so "a.exe --help" prints the help without reading
            // a.exe, while an unknown option placed earlier is reported first.
            std::fputs(kUsageText, stdout);
            return kOk;
        } else if (options && arg == "--version") {
            std::printf("vorn-pearch %s\n", vorn::kVersion);
            return kOk;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // The length test lets a lone "-" through as a file name.
            return badUsage("unknown option '" + std::string(arg) + "'");
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty())
        return badUsage("no file given");

    // One failure fixes the exit status at 1, but the remaining files are still read and a later
    // success does not reset it.
    int status = kOk;
    for (const char* name : files) {
        const vorn::pearch::Reading reading = vorn::pearch::readMachine(std::filesystem::path(name));
        const std::string text = vorn::pearch::describe(reading);
        if (reading) {
            std::printf("%s: %s\n", name, text.c_str());
        } else {
            // Keeps the lines in file order when both streams go to one place.
            std::fflush(stdout);
            std::fprintf(stderr, "vorn-pearch: %s: %s\n", name, text.c_str());
            status = kFailed;
        }
    }
    // Standard output may be buffered, so a write error such as a full disk can surface only at
    // this flush. It then gives status 1 even if every file was read.
    if (std::fflush(stdout) != 0) {
        std::fputs("vorn-pearch: cannot write the output\n", stderr);
        return kFailed;
    }
    return status;
}
