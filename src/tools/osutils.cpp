#include "osutils.h"

#include <cstdint>

namespace vorn {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kBitfields = 3;

std::uint32_t le(std::string_view d, std::size_t at, std::size_t bytes)
{
    std::uint32_t v = 0;
    for (std::size_t i = bytes; i-- > 0;)
        v = v << 8 | static_cast<unsigned char>(d[at + i]);
    return v;
}

void putLe32(std::string& into, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        into += static_cast<char>(v >> (8 * i) & 0xff);
}

} // namespace

ClipboardError::ClipboardError(const std::string& what, unsigned long code)
    : std::runtime_error(what + " (error " + std::to_string(code) + ")"),
      code_(code)
{
}

std::string_view PackedDib(std::string_view bmpFile)
{
    return bmpFile.size() < kFileHeaderSize ? std::string_view{} : bmpFile.substr(kFileHeaderSize);
}

std::uint32_t DibBitsOffset(std::string_view dib)
{
    constexpr std::uint32_t kInfoHeaderSize = 40;
    if (dib.size() < kInfoHeaderSize || le(dib, 0, 4) < kInfoHeaderSize || le(dib, 0, 4) > dib.size())
        return 0;
    const std::uint32_t headerSize = le(dib, 0, 4);
    const std::uint32_t bitCount = le(dib, 14, 2);
    const std::uint32_t clrUsed = le(dib, 32, 4);
    std::uint64_t offset = kFileHeaderSize + std::uint64_t{headerSize};
    if (headerSize == kInfoHeaderSize && le(dib, 16, 4) == kBitfields)
        offset += 12; // the three masks follow a 40-byte header; larger headers hold them
    if (bitCount <= 8)
        offset += 4 * std::uint64_t{clrUsed ? clrUsed : (1u << bitCount)};
    const std::uint64_t fileSize = kFileHeaderSize + std::uint64_t{dib.size()};
    if (fileSize > UINT32_MAX || offset > fileSize)
        return 0;
    return static_cast<std::uint32_t>(offset);
}

std::string BmpFileOfPackedDib(std::string_view dib)
{
    const std::uint32_t offset = DibBitsOffset(dib);
    if (offset == 0)
        return {};
    const std::size_t fileSize = kFileHeaderSize + dib.size();
    std::string file = "BM";
    file.reserve(fileSize);
    putLe32(file, static_cast<std::uint32_t>(fileSize));
    putLe32(file, 0);
    putLe32(file, offset);
    file += dib;
    return file;
}

} // namespace vorn
