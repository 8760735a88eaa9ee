#include "core/files/filename.h"

#include "core/diag.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>

namespace vorn::files {
namespace {

bool sameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Windows takes the part before the first dot, trailing spaces dropped, as the device.
bool isDeviceName(std::string_view name)
{
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    for (const auto device : kPlain)
        if (sameLetters(stem, device))
            return true;
    return stem.size() == 4 && (sameLetters(stem.substr(0, 3), "COM") || sameLetters(stem.substr(0, 3), "LPT"))
           && stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

bool usableFileName(std::string_view name)
{
    // Windows' file system takes only names that UTF-8 can say.
    if (!text::isUtf8(name))
        return false;
    // UTF-8 keeps ASCII bytes out of multi-byte characters, so bytes can be checked alone.
    for (const char c : name)
        if (kForbiddenNameChars.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20)
            return false;
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return false;
    return !isDeviceName(name);
}

FileName screenshotName(bool customOn, const std::string& customName, const std::tm& localTime,
                        std::string_view extension)
{
    if (customOn && !customName.empty()) {
        if (usableFileName(customName))
            return {customName + std::string(extension), true};
        diag::notice("invalid file name", customName, "- using the time-stamped name");
    }
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &localTime);
    return {std::string("VORN-") + stamp + std::string(extension), false};
}

std::tm localNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

} // namespace vorn::files
