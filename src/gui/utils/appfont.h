#pragma once

class QApplication;

namespace vorn::gui {

// Every caption is Chinese: where the application's font lacks the glyphs, switch to a
// CJK-capable family the platform has. Call before building any widget, since entry
// widths are fixed from the font at creation.
void useCjkFont(QApplication& app);

} // namespace vorn::gui
