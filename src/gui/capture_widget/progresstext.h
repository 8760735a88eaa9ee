#pragma once
// The info line while a screen arrives.

#include <QString>

#include <cstddef>

namespace vorn::gui {

// "正在接收 3.1 MB / 6.2 MB (50%)", in the window's language: the figures of core/progress.h,
// as vorn-scpi shows them.
QString receivingText(std::size_t received, std::size_t total);

} // namespace vorn::gui
