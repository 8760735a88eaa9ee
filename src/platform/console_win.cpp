#include "platform/console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>
#include <string>

namespace vorn::platform {
namespace {

bool connected(DWORD stream)
{
    const HANDLE h = GetStdHandle(stream);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// The console behind the stream, or none when it goes to a file or a pipe.
HANDLE consoleOf(std::FILE* stream)
{
    const int fd = _fileno(stream);
    const auto h = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

std::wstring wideFromUtf8(std::string_view utf8)
{
    const int bytes = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX / 2));
    const int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(chars, 0)), L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, wide.data(), chars);
    return wide;
}

} // namespace

bool writeText(std::FILE* stream, std::string_view utf8)
{
    const HANDLE console = consoleOf(stream);
    if (!console) {
        const bool all = std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
        return std::fflush(stream) == 0 && all;
    }
    std::fflush(stream); // what went through the C runtime comes first
    const std::wstring wide = wideFromUtf8(utf8);
    // Older consoles take a limited amount in one call.
    constexpr std::size_t kPiece = 8192;
    for (std::size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        std::size_t piece = std::min(kPiece, wide.size() - at);
        if (piece < wide.size() - at && IS_HIGH_SURROGATE(wide[at + piece - 1]))
            --piece; // a pair stays in one piece
        if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(piece), &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}

void useBinary(std::FILE* stream)
{
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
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
