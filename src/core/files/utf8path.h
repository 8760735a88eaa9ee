#pragma once
// File names travel through the program as UTF-8; the file system takes its own form
// (wide characters on Windows), converted here and nowhere else.

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::files {

inline std::filesystem::path pathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

} // namespace vorn::files
