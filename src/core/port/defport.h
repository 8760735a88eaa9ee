#pragma once
// The null port a client holds until a link kind is chosen: it opens nothing, fails
// every transfer and writes no line.

#include "core/port/iport.h"

namespace vorn {

class DEFPort final : public IPort {
public:
    std::vector<std::string> connections() const override { return {}; }
    bool open(int) override { return false; }
    void close() override {}
    WriteResult write(std::string_view) override { return {false, 0}; }
    ReadResult read(std::size_t) override { return {false, {}}; }
    bool isclosed() const override { return true; }
};

} // namespace vorn
