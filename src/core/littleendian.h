#pragma once
// Little-endian fields of binary formats (BMP, the clipboard's DIB, PE headers).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::le {

// The unsigned value of `bytes` (1 to 4) bytes at `at`; the caller has checked the bounds.
inline std::uint32_t read(std::string_view d, std::size_t at, std::size_t bytes)
{
    std::uint32_t v = 0;
    for (std::size_t i = bytes; i-- > 0;)
        v = v << 8 | static_cast<unsigned char>(d[at + i]);
    return v;
}

inline void append32(std::string& into, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        into += static_cast<char>(v >> (8 * i) & 0xff);
}

} // namespace vorn::le
