#pragma once
// Windows: the clipboard's CF_DIB as bytes (the system may round the block up); empty when
// it holds none.

#include <string>

namespace vorn::test {

std::string readClipboardDib();

} // namespace vorn::test
