#pragma once
// Big-endian (network order) fields of binary formats: XDR for RPC, DNS, PNG chunks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::be {

// The unsigned value of `bytes` (1 to 4) bytes at `at`; the caller has checked the bounds.
inline std::uint32_t read(std::string_view d, std::size_t at, std::size_t bytes)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v = v << 8 | static_cast<unsigned char>(d[at + i]);
    return v;
}

inline void append16(std::string& into, std::uint16_t v)
{
    into += static_cast<char>(v >> 8);
    into += static_cast<char>(v & 0xff);
}

inline void append32(std::string& into, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        into += static_cast<char>(v >> (8 * i) & 0xff);
}

} // namespace vorn::be
