#pragma once
// A whole file's bytes, for tests that compare what was written.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vorn::test {

inline std::string slurp(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace vorn::test
