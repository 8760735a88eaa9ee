/*
 * Converts between a whole BMP file and its packed DIB, the same bytes without the 14-byte file
 * header. DibBitsOffset checks the DIB's header against its size, and BmpFileOfPackedDib relies on
 * that result before it builds a new file header.
 */
#include "osutils.h"

#include "core/image/bmpformat.h"
#include "core/littleendian.h"

#include <cstdint>

namespace vorn {

ClipboardError::ClipboardError(const std::string& what, unsigned long code)
    : std::runtime_error(what + " (error " + std::to_string(code) + ")"),
      code_(code)
{
}

std::string_view PackedDib(std::string_view bmpFile)
{
    return bmpFile.size() < bmp::kFileHeaderBytes ? std::string_view{} : bmpFile.substr(bmp::kFileHeaderBytes);
}

std::uint32_t DibBitsOffset(std::string_view dib)
{
    if (dib.size() < bmp::kInfoHeader)
        return 0;
    const std::uint32_t headerSize = le::read(dib, 0, 4);
    if (headerSize < bmp::kInfoHeader || headerSize > dib.size())
        return 0;
    // Summed in 64 bits so that a header size near the 32-bit limit cannot wrap. With a 40-byte
    // header and no masks or colour table the offset is 14 + 40 + 0 = 54.
    const std::uint64_t offset = bmp::kFileHeaderBytes + std::uint64_t{headerSize}
                                 + bmp::tableBytes(headerSize, le::read(dib, bmp::kBitCount, 2),
                                                   le::read(dib, bmp::kCompression, 4), le::read(dib, bmp::kColoursUsed, 4));
    const std::uint64_t fileSize = bmp::kFileHeaderBytes + std::uint64_t{dib.size()};
    // Both numbers end up in 32-bit fields of the file header, so a larger file cannot be
    // described.
    if (fileSize > UINT32_MAX || offset > fileSize)
        return 0;
    return static_cast<std::uint32_t>(offset);
}

std::string BmpFileOfPackedDib(std::string_view dib)
{
    const std::uint32_t offset = DibBitsOffset(dib);
    if (offset == 0)
        return {};
    const std::size_t fileSize = bmp::kFileHeaderBytes + dib.size();
    std::string file = "BM";
    file.reserve(fileSize);
    le::append32(file, static_cast<std::uint32_t>(fileSize));
    // The two reserved 16-bit fields of the BMP file header.
    le::append32(file, 0);
    le::append32(file, offset);
    file += dib;
    return file;
}

} // namespace vorn
