#include "cli/terminal.h"

#include <windows.h>

namespace vorn::cli {

// _isatty also holds for NUL, a character device; only a console has a console mode.
bool stderrIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

} // namespace vorn::cli
