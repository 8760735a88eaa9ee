#include "core/progress.h"

#include <cstdint>

namespace vorn {
namespace {

std::string megabytes(std::uint64_t bytes)
{
    const std::uint64_t tenths = bytes / 100000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

} // namespace

ProgressFigures progressFigures(std::size_t received, std::size_t total)
{
    // 64 bits even where size_t has 32: a block of up to 999999999 bytes times 100 fits.
    const std::uint64_t percent = total == 0 ? 100 : std::uint64_t{received} * 100 / total;
    return {megabytes(received), megabytes(total), static_cast<unsigned>(percent)};
}

} // namespace vorn
