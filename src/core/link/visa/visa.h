#pragma once
// The system's VISA library, reached at run time: on Windows visa64.dll (visa32.dll in a
// 32-bit build), loaded from the system folder only, never linked, so that the program
// runs the same where none is installed. It reaches the USBTMC instruments that a maker's
// VISA driver holds, which libusb cannot open. Only the few calls of a raw exchange are
// used: the default resource manager, the resource search, open, the time-out attribute,
// write, read, close.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::link::visa {

using ViStatus = std::int32_t;
using ViSession = std::uint32_t;
#ifdef _WIN64
using ViAttrState = std::uint64_t;
#else
using ViAttrState = std::uint32_t;
#endif

// A status below it is an error; at or above it a success, perhaps with a word of its own
// (VI_SUCCESS_MAX_CNT: the buffer is full, more follows); a read that ends the message
// gives VI_SUCCESS itself.
inline constexpr ViStatus kSuccess = 0;
inline constexpr ViStatus kErrorResourceNotFound = static_cast<ViStatus>(0xBFFF0011u);
inline constexpr ViStatus kErrorTimeout = static_cast<ViStatus>(0xBFFF0015u);
inline constexpr ViStatus kErrorResourceBusy = static_cast<ViStatus>(0xBFFF0072u);
inline constexpr ViStatus kErrorConnectionLost = static_cast<ViStatus>(0xBFFF00A6u);
inline constexpr std::uint32_t kAttrTimeout = 0x3FFF001A;
inline constexpr std::size_t kFindBuffer = 256;

// The library's calls (the VISA C API; stdcall in a 32-bit Windows program).
#if defined(_WIN32) && !defined(_WIN64)
#define VORN_VI_FUNC __stdcall
#else
#define VORN_VI_FUNC
#endif
struct Calls {
    ViStatus(VORN_VI_FUNC* openDefaultRM)(ViSession*) = nullptr;
    ViStatus(VORN_VI_FUNC* findRsrc)(ViSession, const char*, ViSession*, std::uint32_t*, char*) = nullptr;
    ViStatus(VORN_VI_FUNC* findNext)(ViSession, char*) = nullptr;
    ViStatus(VORN_VI_FUNC* open)(ViSession, const char*, std::uint32_t, std::uint32_t, ViSession*) = nullptr;
    ViStatus(VORN_VI_FUNC* close)(ViSession) = nullptr;
    ViStatus(VORN_VI_FUNC* setAttribute)(ViSession, std::uint32_t, ViAttrState) = nullptr;
    ViStatus(VORN_VI_FUNC* write)(ViSession, const unsigned char*, std::uint32_t, std::uint32_t*) = nullptr;
    ViStatus(VORN_VI_FUNC* read)(ViSession, unsigned char*, std::uint32_t, std::uint32_t*) = nullptr;
};
#undef VORN_VI_FUNC

class Library {
public:
    virtual ~Library() = default;
    virtual const Calls& calls() const = 0;
};

// The system's library, loaded once per process on first use; null when there is none
// (or it lacks one of the calls), and always null off Windows.
std::shared_ptr<const Library> system();

// The USB instruments the library knows ("USB?*INSTR"), as it names them; empty when it
// knows none or fails.
std::vector<std::string> usbInstruments(const Library& library);

} // namespace vorn::link::visa
