#include "platform/folders.h"

#include <system_error>

namespace vorn::platform {

std::filesystem::path userFile(std::string_view name)
{
    const std::filesystem::path folders[] = {programFolder(), configFolder()};
    for (const auto& folder : folders) {
        std::error_code error;
        if (!folder.empty() && std::filesystem::exists(folder / name, error))
            return folder / name;
    }
    for (const auto& folder : folders)
        if (!folder.empty())
            return folder / name;
    return {};
}

} // namespace vorn::platform
