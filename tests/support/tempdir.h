#pragma once
// A fresh directory under the system's temporary directory, removed with what it holds.

#include <filesystem>
#include <random>
#include <string>

namespace vorn::test {

class TempDir {
public:
    TempDir()
    {
        std::random_device seed;
        path_ =
            std::filesystem::temp_directory_path() / ("vorn-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vorn::test
