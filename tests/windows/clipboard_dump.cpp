// Writes the clipboard's CF_DIB into the file its argument names, for the window's
// end-to-end run under Wine: the capture's copy as another Windows program reads it.
// Exit status 1 when the clipboard holds no CF_DIB.
#include "support/clipboarddib.h"

#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dib = vorn::test::readClipboardDib();
    if (dib.empty())
        return 1;
    std::ofstream out(argv[1], std::ios::binary);
    out.write(dib.data(), static_cast<std::streamsize>(dib.size()));
    return out.good() ? 0 : 1;
}
