#include "gui/capture_widget/progresstext.h"

#include <QCoreApplication>

namespace vorn::gui {
namespace {

QString megabytes(std::size_t bytes) { return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1); }

} // namespace

QString receivingText(std::size_t received, std::size_t total)
{
    const auto percent = total == 0 ? 100 : static_cast<unsigned long long>(received) * 100 / total;
    return QCoreApplication::translate("vorn::gui::ProgressText", "正在接收 %1 MB / %2 MB (%3%)")
        .arg(megabytes(received), megabytes(total))
        .arg(percent);
}

} // namespace vorn::gui
