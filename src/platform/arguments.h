#pragma once
// The program's arguments as UTF-8, the form every name takes inside the program. Windows
// hands main() its arguments in the ANSI code page, which holds few of the characters a
// name may have (no Chinese on a Western system, no Greek on a Chinese one); the wide
// command line holds them all, so that is what is read there. Elsewhere the arguments are
// the bytes they came as: file names are bytes on those systems.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

struct Arguments {
    std::vector<std::string> values; // without the program's own name
    // Why the arguments cannot be taken ("argument 2 is not valid Unicode text"), or empty.
    // Windows lets a command line hold half a surrogate pair, which no UTF-8 can carry.
    std::string error;
};

// argc and argv as main() got them; on Windows they are not read, the wide command line is.
Arguments arguments(int argc, char** argv);

#ifdef _WIN32
// UTF-16 as UTF-8; none when it holds an unpaired surrogate.
std::optional<std::string> utf8FromWide(std::wstring_view wide);
#endif

} // namespace vorn::platform
