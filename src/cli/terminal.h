#pragma once
// Whether a person is watching standard error, one implementation file per platform
// (terminal_posix.cpp, terminal_win.cpp).

namespace vorn::cli {

// True for a terminal (a Windows console); false for a pipe, a file or the null device.
bool stderrIsTerminal();

} // namespace vorn::cli
