#pragma once
// Console lines are UTF-8, and some are Chinese. A Windows console shows bytes in its
// output code page (936 on a Chinese system, 437 or 850 on many others), so while a
// program runs that code page is UTF-8, and the console gets its own back at exit. Output
// redirected to a file or a pipe is the same UTF-8 bytes, whatever the system. Elsewhere
// the terminal takes UTF-8 as it is.

namespace vorn::platform {

#ifdef _WIN32
// Call first in main, before anything is written.
void useUtf8Console();

// A Windows program of the GUI kind starts without standard output or error. Started from
// a console, its console lines belong there; started from Explorer it makes no console.
// Call before useUtf8Console.
void useParentConsole();
#else
inline void useUtf8Console() {}
inline void useParentConsole() {}
#endif

} // namespace vorn::platform
