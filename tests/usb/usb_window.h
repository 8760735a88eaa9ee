#pragma once
// The window on its own serial.ini, restored in USB mode, screenshotting into the same
// folder: the window's USB flow through its own handlers, shared by the USB tests.

#include "gui/capture_widget/viewmodel.h"
#include "tools/settingsstore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vorn::test {

class UsbWindow {
public:
    UsbWindow()
    {
        store_.write("Mode", 1);
        store_.persist();
        w_ = std::make_unique<gui::ViewModel>(&store_, [this] {
            ++persists_;
            store_.persist();
        });
        w_->_save_dir = folder_.path();
        w_->master()->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return persists_ >= 6; }, 60000));
        w_->_copy_to_cb_state.set(false);
    }

    // 初始化 on the device the restore selected.
    void initialise()
    {
        QTest::mouseClick(w_->_init_btn.widget(), Qt::LeftButton);
        ASSERT_EQ(w_->_info_label->text(), "就绪");
    }

    gui::ViewModel& operator*() { return *w_; }
    gui::ViewModel* operator->() { return w_.get(); }
    QString path(const QString& name) const { return folder_.filePath(name); }
    QStringList files() const { return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden); }

private:
    QTemporaryDir folder_;
    SettingsStore store_{folder_.filePath("serial.ini")};
    int persists_ = 0;
    std::unique_ptr<gui::ViewModel> w_;
};

} // namespace vorn::test
