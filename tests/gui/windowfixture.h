#pragma once
// A capture window on a real INI file in a temporary directory, listing the fake USB
// bus, screenshots going to the same directory, and the console captured.

#include "gui/capture_widget/viewmodel.h"
#include "support/diagcapture.h"
#include "support/fake_usb_bus.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace vorn::test {

class WindowTest : public ::testing::Test {
protected:
    // Builds the window on serial.ini (filled by preset() beforehand) and waits for the
    // restore, which persists once per applied setting.
    void open(int restorePersists = 7)
    {
        store_ = std::make_unique<SettingsStore>(iniPath());
        vm_ = std::make_unique<gui::ViewModel>(
            store_.get(),
            [this] {
                ++persists_;
                store_->persist();
            },
            dir_.path(), link::net::kDefaultTcpWaits, bus_);
        vm_->master()->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return persists_ >= restorePersists; }, 5000)) << "the restore did not run";
    }

    // Writes keys into serial.ini before the window is built.
    void preset(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        SettingsStore s(iniPath());
        for (const auto& [k, v] : values)
            s.write(QString::fromLatin1(k), v);
        ASSERT_TRUE(s.persist());
    }

    // Ethernet, 127.0.0.1 and the port typed in, initialised.
    void connectTcp(std::uint16_t port)
    {
        choose(vm_->_link_type_cb.widget(), 0);
        typeInto(vm_->_ip_edit.widget(), "127.0.0.1");
        typeInto(vm_->_port_edit.widget(), QString::number(port));
        click(vm_->_init_btn.widget());
        ASSERT_EQ(info(), "就绪");
    }

    QString iniPath() const { return dir_.filePath("serial.ini"); }
    gui::ViewModel& vm() { return *vm_; }
    QString info() const { return vm_->_info_label->text(); }

    bool shown(QWidget* w) const { return w->isVisibleTo(vm_->master()); }
    bool enabled(QWidget* w) const { return w->isEnabled(); }

    // Typing as a user does: everything selected and replaced, key by key. Characters
    // beyond ASCII arrive as an input method delivers them: a key event carrying the text.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Picks an option of a list with the keyboard, as a user can.
    // Fails the test, rather than pressing keys for ever, when a key does not move the
    // choice (a disabled list, an index it does not have).
    static void choose(QComboBox* cb, int index)
    {
        cb->setFocus();
        while (cb->currentIndex() != index) {
            const int before = cb->currentIndex();
            QTest::keyClick(cb, cb->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
            if (cb->currentIndex() == before) {
                ADD_FAILURE() << "the list does not go from " << before << " to " << index;
                return;
            }
        }
    }

    std::shared_ptr<FakeUsbBus> bus_ = std::make_shared<FakeUsbBus>();
    QTemporaryDir dir_;
    DiagCapture console_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<gui::ViewModel> vm_;
    int persists_ = 0;
};

} // namespace vorn::test
