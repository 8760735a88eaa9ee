// Test entry for widget tests: one QApplication for the whole run, on a platform with no
// display unless the caller chose another, with the program's font. Windows: the minimal
// platform with the system's fonts (Qt's offscreen one there has none but its own folder's).
#include "gui/utils/appfont.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
#ifdef _WIN32
        qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
#else
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    }
    QApplication app(argc, argv);
    vorn::gui::useCjkFont(app); // the program's font, so geometry matches it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
