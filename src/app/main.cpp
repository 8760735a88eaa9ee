// The window program: settings in "serial.ini" beside the program, one capture window.
#include "gui/capture_widget/viewmodel.h"
#include "tools/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace {

// Every caption is Chinese: prefer a font that has the glyphs where the default lacks them.
void useCjkFont(QApplication& app)
{
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (families.isEmpty() || families.contains(app.font().family()))
        return;
    for (const char* preferred : {"Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC"}) {
        if (families.contains(QString::fromLatin1(preferred))) {
            QFont font = app.font();
            font.setFamily(QString::fromLatin1(preferred));
            app.setFont(font);
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    useCjkFont(app);

    const QString programDir = QCoreApplication::applicationDirPath();
    vorn::SettingsStore store(QDir::toNativeSeparators(QDir(programDir).filePath(QStringLiteral("serial.ini"))));
    vorn::gui::ViewModel window(&store, [&store] { store.persist(); });

    QWidget* master = window.master();
    master->setFixedSize(master->sizeHint());
    master->setWindowTitle(QStringLiteral("VORN示波器截图工具"));
    return window.mainloop();
}
