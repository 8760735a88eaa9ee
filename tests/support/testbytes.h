#pragma once
// Test data whose every byte differs from its neighbours, so that a byte moved, dropped or
// inverted shows.

#include <cstddef>
#include <string>

namespace vorn::test {

inline std::string ramp(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

} // namespace vorn::test
