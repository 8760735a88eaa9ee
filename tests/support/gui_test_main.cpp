// Test entry for widget tests: one QApplication for the whole run, on the offscreen
// platform unless the caller chose another, with the program's font.
#include "gui/utils/appfont.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vorn::gui::useCjkFont(app); // the program's font, so geometry matches it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
