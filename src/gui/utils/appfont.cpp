/*
 * Moves the application to a Simplified Chinese font family when the current one is not listed for
 * that script.
 */
#include "appfont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace vorn::gui {

void useCjkFont(QApplication& app)
{
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (families.isEmpty() || families.contains(app.font().family()))
        return;
    // Tried in order, so the first listed name wins; when none is listed the font stays as it was.
    for (const char* preferred : {"Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC"}) {
        if (families.contains(QString::fromLatin1(preferred))) {
            QFont font = app.font();
            font.setFamily(QString::fromLatin1(preferred));
            app.setFont(font);
            return;
        }
    }
}

} // namespace vorn::gui
