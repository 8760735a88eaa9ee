#pragma once
// The window on its own serial.ini, restored in USB mode, screenshotting into the same
// folder: the window's USB flow through its own handlers, shared by the USB tests.

#include "gui/capture_widget/events.h"
#include "gui/capture_widget/viewmodel.h"
#include "tools/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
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
        w_->setSaveDir(folder_.path());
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

    // The user's whole flow on the device at that place of the list: refresh, pick,
    // 初始化, 截屏. The saved file's bytes; empty when the capture said no success.
    QByteArray captureFrom(int index)
    {
        w_->get_bind_func(gui::events::kOnUsbRefreshClicked)({});
        w_->_dev_list_cb->setCurrentIndex(index == 0 ? 1 : 0); // a choice, then the one wanted
        w_->_dev_list_cb->setCurrentIndex(index);
        initialise();
        QTest::mouseClick(w_->_capture_btn.widget(), Qt::LeftButton);
        const QString info = w_->_info_label->text();
        EXPECT_TRUE(info.startsWith("截图成功, 文件名:VORN-")) << info.toStdString();
        QFile saved(QString::fromStdU16String(w_->savedFile().u16string()));
        return info.startsWith("截图成功") && saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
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
