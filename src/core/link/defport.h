#pragma once
// The null port a client holds until a link kind is chosen: it opens nothing, fails
// every transfer and writes no line.

#include "core/link/iport.h"

namespace vorn::link {

class DEFPort final : public IPort {
public:
    std::vector<std::string> connections() const override { return {}; }
    bool isclosed() const override { return true; }

private:
    Status _open(std::size_t) override { return {Failure::DeviceNotFound}; }
    void _close() override {}
    WriteResult _write(std::string_view) override { return failed<std::size_t>(Failure::NotOpen); }
    Status _readAppend(std::string&, std::size_t) override { return {Failure::NotOpen}; }
};

} // namespace vorn::link
