// Stands in for the image viewer in the Windows tests (see viewercatcher.h): the shell
// starts it as `recorder RECORD PATH`, and it appends PATH, in UTF-8, as a line to RECORD.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, line.data(), n, nullptr, nullptr);
    line += '\n';
    FILE* f = _wfopen(argv[1], L"ab");
    if (!f)
        return 1;
    const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
