#pragma once
// The clipboard as a capture leaves it, read back for tests: on Windows the system's
// CF_DIB (the capture writes it with the Win32 calls), elsewhere Qt's clipboard, which
// the capture goes through there.

#include <QImage>

namespace vorn::test {

QImage clipboardImage(); // null when the clipboard holds no image
void clearClipboard();

} // namespace vorn::test
