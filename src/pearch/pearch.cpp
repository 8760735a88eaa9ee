/*
 * Finds a Windows executable's machine type by following two headers: the DOS header at the start
 * of the file gives an offset, and the PE header there holds the machine field. The checks run in
 * the order in which later reads depend on them, and the first one that fails ends the reading
 * with its own PeFailure. The PeHeader is filled along the way and returned with a failure too, so
 * that the phrase made from it can name the size or offset reached.
 */
#include "pearch/pearch.h"

#include "core/littleendian.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>
#include <utility>

namespace vorn::pearch {

namespace {

constexpr std::size_t kDosHeaderSize = 64;
// The four bytes at 0x3C are the last of the 64, so only a complete DOS header holds the whole
// offset.
constexpr std::size_t kOffsetField = 0x3C;
constexpr std::size_t kSignatureSize = 4;
constexpr std::size_t kPeHeadSize = kSignatureSize + 2; // signature and machine field
constexpr char kPeSignature[kSignatureSize] = {'P', 'E', '\0', '\0'};

std::string hex(std::uint64_t v)
{
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), v, 16).ptr;
    return "0x" + std::string(digits.data(), end);
}

// libstdc++ opens and reads through the C library, so errno names the cause; other
// libraries may leave it unset.
std::string systemReason(int error) { return error != 0 ? std::generic_category().message(error) : "unknown error"; }

Reading failedAt(const PeHeader& seen, PeFailure why, std::string detail = {}) { return {why, seen, std::move(detail)}; }

// Returns how many bytes came: fewer than asked at the end of the file, 0 when the seek fails.
// Clearing first matters because a short read sets failbit, which would make the next seek fail.
std::size_t readAt(std::ifstream& in, std::uint64_t at, char* into, std::size_t bytes)
{
    in.clear();
    if (!in.seekg(static_cast<std::streamoff>(at)))
        return 0;
    in.read(into, static_cast<std::streamsize>(bytes));
    return static_cast<std::size_t>(in.gcount());
}

} // namespace

Reading readMachine(const std::filesystem::path& file)
{
    PeHeader r;
    std::ifstream in;
    // Unbuffered, so that only the bytes asked for are read, not a buffer's worth.
    in.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    in.open(file, std::ios::binary);
    if (!in)
        return failedAt(r, PeFailure::CannotOpen, systemReason(errno));

    std::array<char, kDosHeaderSize> dos{};
    errno = 0;
    const std::size_t got = readAt(in, 0, dos.data(), dos.size());
    if (in.bad())
        return failedAt(r, PeFailure::ReadFailed, systemReason(errno));
    // Provisional: exact for a file of up to 64 bytes, replaced below by the real size for longer
    // ones.
    r.fileSize = got;
    if (got == 0)
        return failedAt(r, PeFailure::EmptyFile);
    if (got < 2 || dos[0] != 'M' || dos[1] != 'Z')
        return failedAt(r, PeFailure::NoMz);
    if (got < kDosHeaderSize)
        return failedAt(r, PeFailure::TruncatedDosHeader);
    r.peOffset = le::read({dos.data(), dos.size()}, kOffsetField, 4);

    errno = 0;
    // The read of all 64 bytes left no end-of-file or fail flag, so this seek needs no clear().
    const auto end = in.seekg(0, std::ios::end).tellg();
    if (end < 0)
        return failedAt(r, PeFailure::ReadFailed, systemReason(errno));
    r.fileSize = static_cast<std::uint64_t>(end);
    // An offset equal to the size is outside too: in a 128-byte file the last one accepted is 127.
    if (r.peOffset >= r.fileSize)
        return failedAt(r, PeFailure::OffsetOutside);

    std::array<char, kPeHeadSize> pe{};
    errno = 0;
    const std::size_t at = readAt(in, r.peOffset, pe.data(), pe.size());
    if (in.bad())
        return failedAt(r, PeFailure::ReadFailed, systemReason(errno));
    // Compare what is there first: a short file that holds something else is no PE file.
    for (std::size_t i = 0; i < kSignatureSize && i < at; ++i)
        if (pe[i] != kPeSignature[i])
            return failedAt(r, PeFailure::NoPeSignature);
    // With the offset at 128, a 132-byte file yields a matching signature but only 4 of the 6
    // bytes, and ends here.
    if (at < kPeHeadSize)
        return failedAt(r, PeFailure::TruncatedPeHeader);
    r.machine = static_cast<std::uint16_t>(le::read({pe.data(), pe.size()}, kSignatureSize, 2));
    return r;
}

std::string describe(const Reading& reading)
{
    const PeHeader& r = reading.value;
    const std::string size = std::to_string(r.fileSize) + (r.fileSize == 1 ? " byte" : " bytes");
    switch (reading.why) {
    case PeFailure::None:
        if (r.machine == kMachineAmd64)
            return "64-bit (x86-64, machine " + hex(r.machine) + ")";
        if (r.machine == kMachineI386)
            return "32-bit (x86, machine " + hex(r.machine) + ")";
        return "other machine " + hex(r.machine);
    case PeFailure::CannotOpen:
        return "cannot open (" + reading.detail + ")";
    case PeFailure::ReadFailed:
        return "cannot read (" + reading.detail + ")";
    case PeFailure::EmptyFile:
        return "not a PE file (empty)";
    case PeFailure::NoMz:
        return "not a PE file (no MZ signature)";
    case PeFailure::TruncatedDosHeader:
        return "truncated (" + size + ", shorter than the 64-byte DOS header)";
    case PeFailure::OffsetOutside:
        return "PE header offset " + hex(r.peOffset) + " points outside the file (" + size + ")";
    case PeFailure::NoPeSignature:
        return "not a PE file (no PE signature at offset " + hex(r.peOffset) + ")";
    case PeFailure::TruncatedPeHeader:
        return "truncated (ends before the machine field of the PE header at offset " + hex(r.peOffset) + ")";
    }
    // The switch has no default, so compilers can warn of an enumerator left out; only a value
    // outside the enum gets here.
    return "unknown fault";
}

} // namespace vorn::pearch
