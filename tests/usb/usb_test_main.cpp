// Test entry for the real USB path: the process runs under umockdev's preload library,
// with one emulated instrument of each family plugged in before libusb first looks at
// the bus, and one QApplication (offscreen) for the window's flow.
#include "gui/utils/appfont.h"
#include "support/usb_emulator.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vorn::test::reexecUnderUmockdev(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vorn::gui::useCjkFont(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
