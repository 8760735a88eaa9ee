/*
 * Splits the process's wide command line into arguments and converts each to UTF-8, giving up with
 * an error at the first that fails.
 */
#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <memory>

namespace vorn::platform {

std::optional<std::string> utf8FromWide(std::wstring_view wide)
{
    if (wide.empty())
        return std::string();
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so this limit keeps the byte count within an
    // int.
    if (wide.size() > INT_MAX / 4)
        return std::nullopt;
    const int length = static_cast<int>(wide.size());
    // Only measures: with no output buffer the call returns the bytes needed, or 0 for an unpaired
    // surrogate.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::nullopt;
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

Arguments arguments(int, char**)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide{CommandLineToArgvW(GetCommandLineW(), &count),
                                                            &LocalFree};
    if (!wide)
        return {{}, "the command line cannot be read"};
    Arguments parsed;
    // Index 0 is the program's name.
    for (int i = 1; i < count; ++i) {
        auto utf8 = utf8FromWide(wide.get()[i]);
        if (!utf8)
            return {{}, "argument " + std::to_string(i) + " is not valid Unicode text"};
        parsed.values.push_back(std::move(*utf8));
    }
    return parsed;
}

} // namespace vorn::platform
