#pragma once
// Reads the machine field of a Windows executable's PE header, to tell 32-bit builds from
// 64-bit ones. Standard library only, so that it builds with MinGW as well.

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vorn::pearch {

inline constexpr std::uint16_t kMachineI386 = 0x14c;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

// What the header says, filled as far as the reading got (also when it failed, for
// describe()).
struct PeHeader {
    std::uint16_t machine = 0;
    std::uint32_t peOffset = 0;
    std::uint64_t fileSize = 0;
    friend bool operator==(const PeHeader&, const PeHeader&) = default;
};

// Why a header could not be read.
enum class PeFailure {
    None,
    CannotOpen, // detail: the system's reason
    ReadFailed, // detail: the system's reason
    EmptyFile,
    NoMz,               // the first two bytes are not "MZ"
    TruncatedDosHeader, // "MZ", but shorter than the 64-byte DOS header
    OffsetOutside,      // the PE header's offset points at or past the end of the file
    NoPeSignature,      // no "PE\0\0" at that offset
    TruncatedPeHeader,  // the file ends before the machine field after the signature
};

// The header, or why it could not be read.
using Reading = Result<PeHeader, PeFailure>;

// Reads the first 64 bytes and the 6 at the PE header's offset, nothing else. Reports
// every failure in the Reading; throws nothing but std::bad_alloc.
Reading readMachine(const std::filesystem::path& file);

// One short phrase for the line about the file: "64-bit (x86-64, machine 0x8664)",
// "32-bit (x86, machine 0x14c)", "other machine 0xaa64", or the reason it failed, such as
// "not a PE file (no MZ signature)".
std::string describe(const Reading& reading);

} // namespace vorn::pearch
