#pragma once
// Collects the diagnostic lines written while it lives, for tests that check them.

#include "core/diag.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

class DiagCapture {
public:
    // onLine, when given, runs for each line as it is written, after it is collected.
    explicit DiagCapture(std::function<void(std::string_view)> onLine = {})
        : on_line_(std::move(onLine)),
          previous_(diag::setSink([this](std::string_view l) {
              lines_.emplace_back(l);
              if (on_line_)
                  on_line_(l);
          }))
    {
    }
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
    std::function<void(std::string_view)> on_line_;
    diag::Sink previous_;
};

} // namespace vorn::test
