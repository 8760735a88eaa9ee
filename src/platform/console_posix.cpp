/*
 * Writes the bytes as given; the flush brings out errors that buffering hides.
 */
#include "platform/console.h"

namespace vorn::platform {

bool writeText(std::FILE* stream, std::string_view utf8)
{
    const bool all = std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
    return std::fflush(stream) == 0 && all;
}

} // namespace vorn::platform
