// The VISA library on Windows, from the system folder only: a visa64.dll planted beside
// the program or in the working folder is never loaded.

#include "core/link/visa/visa.h"

#include <windows.h>

namespace vorn::link::visa {
namespace {

class WindowsLibrary final : public Library {
public:
    explicit WindowsLibrary(HMODULE module) : module_(module) {}
    ~WindowsLibrary() override { FreeLibrary(module_); }
    WindowsLibrary(const WindowsLibrary&) = delete;
    WindowsLibrary& operator=(const WindowsLibrary&) = delete;

    // Every call, or false.
    bool bind()
    {
        return find(calls_.openDefaultRM, "viOpenDefaultRM") && find(calls_.findRsrc, "viFindRsrc")
               && find(calls_.findNext, "viFindNext") && find(calls_.open, "viOpen") && find(calls_.close, "viClose")
               && find(calls_.setAttribute, "viSetAttribute") && find(calls_.write, "viWrite")
               && find(calls_.read, "viRead");
    }

    const Calls& calls() const override { return calls_; }

private:
    template <typename Fn>
    bool find(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
        return fn != nullptr;
    }

    HMODULE module_;
    Calls calls_;
};

} // namespace

// A library of that file name from the system folder only (the tests try the rule on
// other names, tests/windows/visa_load.h).
std::shared_ptr<const Library> load(const char* fileName)
{
    HMODULE module = LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        return nullptr;
    auto library = std::make_shared<WindowsLibrary>(module);
    return library->bind() ? library : nullptr;
}

std::shared_ptr<const Library> system()
{
#ifdef _WIN64
    static const std::shared_ptr<const Library> library = load("visa64.dll");
#else
    static const std::shared_ptr<const Library> library = load("visa32.dll");
#endif
    return library;
}

} // namespace vorn::link::visa
