#pragma once
// Console lines are UTF-8, and some are Chinese. A Windows console shows bytes in its output
// code page (936 on a Chinese system, 437 or 850 on many others), and the C runtime may
// convert them once more on the way, so text for a console goes to it as UTF-16, which every
// console shows whatever its code page. Output redirected to a file or a pipe gets the UTF-8
// bytes, on every system. Elsewhere a terminal takes UTF-8 as it is.

#include <cstdio>
#include <string>
#include <string_view>

namespace vorn::platform {

// Writes UTF-8 text to a standard stream and flushes it; false when not all of it went.
// Ill-formed bytes show as U+FFFD on a Windows console.
bool writeText(std::FILE* stream, std::string_view utf8);

// A program's output on standard output. What does not all go (a full disk, a closed pipe)
// is said in one line on standard error, "<program>: cannot write <what>", never lost in
// silence. False then.
inline bool writeOutput(std::string_view program, std::string_view text, std::string_view what = "the output")
{
    if (writeText(stdout, text))
        return true;
    writeText(stderr, std::string(program) + ": cannot write " + std::string(what) + "\n");
    return false;
}

#ifdef _WIN32
// The stream carries bytes as they are: no CR before each LF, for binary data.
void useBinary(std::FILE* stream);

// A Windows program of the GUI kind starts without standard output or error. Started from
// a console, its console lines belong there; started from Explorer it makes no console.
void useParentConsole();
#else
inline void useBinary(std::FILE*) {}
inline void useParentConsole() {}
#endif

} // namespace vorn::platform
