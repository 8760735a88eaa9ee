// Windows: the clipboard through the Win32 calls, opening through the shell's association.
#include "osutils.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

namespace vorn {
namespace {

[[noreturn]] void fail(const char* what) { throw ClipboardError(what, GetLastError()); }

// One complete clipboard transaction for one format. Closes the clipboard on every path.
void DataToClipBoard(UINT type, std::string_view data)
{
    if (!OpenClipboard(nullptr))
        fail("OpenClipboard failed");
    struct Closer {
        ~Closer() { CloseClipboard(); }
    } closer;

    if (!EmptyClipboard())
        fail("EmptyClipboard failed");

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, data.size());
    if (!block)
        fail("GlobalAlloc failed");
    if (void* p = GlobalLock(block)) {
        std::memcpy(p, data.data(), data.size());
        GlobalUnlock(block);
    } else {
        GlobalFree(block);
        fail("GlobalLock failed");
    }
    if (!SetClipboardData(type, block)) {
        const DWORD code = GetLastError();
        GlobalFree(block); // still ours: the system takes it only on success
        throw ClipboardError("SetClipboardData failed", code);
    }
}

} // namespace

void BMPRawDataToClipBoard(std::string_view data)
{
    // The system takes any bytes as CF_DIB; a bitmap that other programs would misread
    // fails here, as it does where Qt decodes it.
    const std::string_view dib = PackedDib(data);
    if (DibBitsOffset(dib) == 0)
        throw ClipboardError("the image cannot be placed on the clipboard", 0);
    DataToClipBoard(CF_DIB, dib);
}

void OpenFileInSystem(const std::filesystem::path& path)
{
    ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace vorn
