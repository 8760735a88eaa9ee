// The window program: settings in "serial.ini" beside the program, one capture window.
#include "gui/capture_widget/viewmodel.h"
#include "gui/utils/appfont.h"
#include "tools/settingsstore.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    vorn::gui::useCjkFont(app);

    const QString programDir = QCoreApplication::applicationDirPath();
    vorn::SettingsStore store(QDir::toNativeSeparators(QDir(programDir).filePath(QStringLiteral("serial.ini"))));
    vorn::gui::ViewModel window(&store, [&store] { store.persist(); });

    QWidget* master = window.master();
    master->setFixedSize(master->sizeHint());
    master->setWindowTitle(QStringLiteral("VORN示波器截图工具"));
    return window.mainloop();
}
