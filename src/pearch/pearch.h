#pragma once
// Reads the machine field of a Windows executable's PE header, to tell 32-bit builds from
// 64-bit ones. Standard library only, so that it builds with MinGW as well.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vorn::pearch {

inline constexpr std::uint16_t kMachineI386 = 0x14c;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

enum class Fault {
    None,
    CannotOpen, // detail: the system's reason
    ReadFailed, // detail: the system's reason
    Empty,
    NoMz,               // the first two bytes are not "MZ"
    TruncatedDosHeader, // "MZ", but shorter than the 64-byte DOS header
    OffsetOutside,      // the offset at 0x3C points at or past the end of the file
    NoPeSignature,      // no "PE\0\0" at that offset
    TruncatedPeHeader,  // the file ends before the machine field after the signature
};

// What reading one file found: the machine when fault is None, otherwise why not. The
// offset and the size are filled as far as the reading got, for describe().
struct Reading {
    Fault fault = Fault::None;
    std::uint16_t machine = 0;
    std::uint32_t peOffset = 0;
    std::uint64_t fileSize = 0;
    std::string detail;

    explicit operator bool() const { return fault == Fault::None; }
};

// Reads the first 64 bytes and the 6 at the PE header's offset, nothing else. Reports
// every failure in the Reading; throws nothing but std::bad_alloc.
Reading readMachine(const std::filesystem::path& file);

// One short phrase for the line about the file: "64-bit (x86-64, machine 0x8664)",
// "32-bit (x86, machine 0x14c)", "other machine 0xaa64", or the reason it failed, such as
// "not a PE file (no MZ signature)".
std::string describe(const Reading& reading);

} // namespace vorn::pearch
