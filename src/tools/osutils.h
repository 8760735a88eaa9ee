#pragma once
// Two services of the operating system used after a capture: the clipboard and
// opening a file in the application associated with its type.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn {

// A clipboard operation failed; code() is the system's error code (0 where the
// platform gives none).
class ClipboardError : public std::runtime_error {
public:
    ClipboardError(const std::string& what, unsigned long code);
    unsigned long code() const { return code_; }

private:
    unsigned long code_;
};

// Bytes 14.. of a BMP file: the packed device-independent bitmap (information header,
// masks or colour table, pixel bits). Empty when the file is shorter than its header.
std::string_view PackedDib(std::string_view bmpFile);

// Where the pixel bits of a packed DIB start in the BMP file that holds it (counting the
// 14-byte file header): after the information header, the colour masks (BI_BITFIELDS after
// a 40-byte header) and the colour table. 0 when the DIB is shorter than its information
// header says, so that it is no bitmap another program could read.
std::uint32_t DibBitsOffset(std::string_view dib);

// The BMP file that holds a packed DIB: a file header in front whose bits offset is
// where a packed DIB has its bits, right after the information header, the colour masks
// (BI_BITFIELDS after a 40-byte header) and the colour table. Empty when the DIB is
// shorter than its information header says.
std::string BmpFileOfPackedDib(std::string_view dib);

// Puts the image on the clipboard as a device-independent bitmap, replacing whatever
// the clipboard held. Throws ClipboardError on failure; the clipboard is never left open.
void BMPRawDataToClipBoard(std::string_view data);

// Asks the platform to open the file with its associated application. Never goes
// through a command interpreter and never waits for the viewer. Failures are silent.
void OpenFileInSystem(const std::filesystem::path& path);

} // namespace vorn
