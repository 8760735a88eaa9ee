#include "gui/capture_widget/progresstext.h"

#include "core/progress.h"

#include <QCoreApplication>

namespace vorn::gui {
QString receivingText(std::size_t received, std::size_t total)
{
    const ProgressFigures f = progressFigures(received, total);
    return QCoreApplication::translate("vorn::gui::ProgressText", "正在接收 %1 MB / %2 MB (%3%)")
        .arg(QString::fromStdString(f.received), QString::fromStdString(f.total))
        .arg(f.percent);
}

} // namespace vorn::gui
