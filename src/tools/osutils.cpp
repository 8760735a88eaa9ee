#include "osutils.h"

namespace vorn {

namespace {
constexpr std::size_t kFileHeaderSize = 14;
}

ClipboardError::ClipboardError(const std::string& what, unsigned long code)
    : std::runtime_error(what + " (error " + std::to_string(code) + ")"), code_(code)
{
}

std::string_view PackedDib(std::string_view bmpFile)
{
    return bmpFile.size() < kFileHeaderSize ? std::string_view{} : bmpFile.substr(kFileHeaderSize);
}

} // namespace vorn
