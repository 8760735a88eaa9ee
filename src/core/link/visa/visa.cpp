#include "core/link/visa/visa.h"

#include <cstring>

namespace vorn::link::visa {

std::vector<std::string> usbInstruments(const Library& library)
{
    const Calls& vi = library.calls();
    std::vector<std::string> found;
    ViSession rm = 0;
    if (vi.openDefaultRM(&rm) < kSuccess)
        return found;
    ViSession list = 0;
    std::uint32_t count = 0;
    char name[kFindBuffer] = {};
    const auto take = [&] { found.emplace_back(name, strnlen(name, sizeof name)); };
    if (vi.findRsrc(rm, "USB?*INSTR", &list, &count, name) >= kSuccess) {
        take();
        // A library that claims more than it gives stops at its first failure.
        for (std::uint32_t i = 1; i < count && vi.findNext(list, name) >= kSuccess; ++i)
            take();
        vi.close(list);
    }
    vi.close(rm);
    return found;
}

} // namespace vorn::link::visa
