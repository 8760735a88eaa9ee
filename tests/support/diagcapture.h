#pragma once
// Collects the diagnostic lines written while it lives, for tests that check them.

#include "core/diag.h"

#include <string>
#include <vector>

namespace vorn::test {

class DiagCapture {
public:
    DiagCapture() : previous_(diag::setSink([this](std::string_view l) { lines_.emplace_back(l); })) {}
    ~DiagCapture() { diag::setSink(std::move(previous_)); }
    DiagCapture(const DiagCapture&) = delete;
    DiagCapture& operator=(const DiagCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    bool contains(std::string_view l) const
    {
        for (const auto& x : lines_)
            if (x == l)
                return true;
        return false;
    }

private:
    std::vector<std::string> lines_;
    diag::Sink previous_;
};

} // namespace vorn::test
