#include "platform/console.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace vorn::platform {
namespace {

UINT originalCodePage = 0;

bool connected(DWORD stream)
{
    const HANDLE h = GetStdHandle(stream);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

} // namespace

void useUtf8Console()
{
    const UINT current = GetConsoleOutputCP(); // 0: no console
    if (current == 0 || current == CP_UTF8 || originalCodePage != 0)
        return;
    originalCodePage = current;
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(originalCodePage); });
}

void useParentConsole()
{
    // A stream the parent redirected (a pipe, a file) stays where it goes.
    const bool out = connected(STD_OUTPUT_HANDLE);
    const bool err = connected(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    FILE* f = nullptr;
    if (!out)
        freopen_s(&f, "CONOUT$", "w", stdout);
    if (!err)
        freopen_s(&f, "CONOUT$", "w", stderr);
}

} // namespace vorn::platform
