/*
 * Copies the clipboard's CF_DIB block into a string while the clipboard is open; the handle stays
 * the clipboard's, so it isn't freed here.
 */
#include "support/clipboarddib.h"

#include <windows.h>

namespace vorn::test {

std::string readClipboardDib()
{
    std::string bytes;
    if (!OpenClipboard(nullptr))
        return bytes;
    if (HANDLE h = GetClipboardData(CF_DIB)) {
        if (const void* p = GlobalLock(h)) {
            bytes.assign(static_cast<const char*>(p), GlobalSize(h));
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return bytes;
}

} // namespace vorn::test
