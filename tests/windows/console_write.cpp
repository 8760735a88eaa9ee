// For tests/windows/console_exe_test.sh: writes, with one writeText call to its standard
// output, a text of characters outside the BMP (each a surrogate pair in UTF-16) long enough
// to reach the console in several pieces, each pair starting at an odd UTF-16 position so that
// any even piece length ends inside one. Then reads the text back from the console's cells.
// Exit status 0 when the cells hold the text's UTF-16 as written; 1 with the first difference
// on standard error; 2 when standard output is no console.
#include "platform/console.h"

#include <windows.h>

#include <cstdio>
#include <string>

int main()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (!GetConsoleScreenBufferInfo(out, &before)) {
        std::fprintf(stderr, "standard output is no console\n");
        return 2;
    }
    std::string text = "x";
    std::wstring wide = L"x";
    for (int i = 0; i < 9000; ++i) {
        text += "\xF0\x9F\x98\x80"; // U+1F600
        wide += L"\xD83D\xDE00";
    }
    if (!vorn::platform::writeText(stdout, text)) {
        std::fprintf(stderr, "writeText failed\n");
        return 1;
    }
    const std::size_t skip = static_cast<std::size_t>(before.dwCursorPosition.X);
    std::wstring cells(skip + wide.size(), L'\0');
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(out, cells.data(), static_cast<DWORD>(cells.size()),
                                     COORD{0, before.dwCursorPosition.Y}, &read)) {
        std::fprintf(stderr, "the console's cells cannot be read\n");
        return 1;
    }
    cells.resize(read);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (skip + i >= cells.size() || cells[skip + i] != wide[i]) {
            std::fprintf(stderr, "cell %zu: %04x, written %04x\n", i,
                         skip + i < cells.size() ? static_cast<unsigned>(cells[skip + i]) : 0u,
                         static_cast<unsigned>(wide[i]));
            return 1;
        }
    }
    return 0;
}
