/*
 * Rebuilds a BMP file in memory from the clipboard's packed DIB, so that Qt can decode it.
 */
#include "support/systemclipboard.h"

#include "support/clipboarddib.h"
#include "tools/osutils.h"

#include <windows.h>

namespace vorn::test {

QImage clipboardImage()
{
    const std::string file = BmpFileOfPackedDib(readClipboardDib());
    return QImage::fromData(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size()), "BMP");
}

void clearClipboard()
{
    // Emptying needs the clipboard open, and CloseClipboard must follow for others to use it.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

} // namespace vorn::test
