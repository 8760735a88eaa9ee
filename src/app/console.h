#pragma once
// A Windows program of the GUI kind starts without standard output or error. Started from
// a console, its console lines belong there; started from Explorer it makes no console.
// Elsewhere the streams are already where they belong.

namespace vorn {

#ifdef _WIN32
void useParentConsole();
#else
inline void useParentConsole() {}
#endif

} // namespace vorn
