// The capture window's behaviour: restore, link choice, device list, initialise.
#include "windowfixture.h"

#include "core/failure_text.h"
#include "gui/capture_widget/events.h"
#include "gui/utils/binding.h"
#include "support/diagcapture.h"
#include "support/scope_simulator.h"
#include "support/tcp_helpers.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>

namespace {

using vorn::test::ScopeSimulator;
using vorn::test::WindowTest;

// The two hints differ only in the final full stop. That is enough to tell the text set at
// construction from the one set after a scan that found a device.
const QString kModelHint = "请正确配置然后点击初始化按钮";
const QString kReadyHint = "请正确配置然后点击初始化按钮.";
const QString kNoUsb = "检测不到USB设备.";

// Ids of the two instrument families.
constexpr std::uint16_t kQexVid = 0x3068, kQexPid = 0x0017;
constexpr std::uint16_t kWylVid = 0x04CC, kWylPid = 0x121C;

// Builds the store and the ViewModel by hand and checks them at once. The restore runs later, from
// the event loop, so no stored value has reached the controls yet.
TEST_F(WindowTest, ConstructionStateAndConsoleBeforeTheRestore)
{
    store_ = std::make_unique<vorn::SettingsStore>(iniPath());
    vm_ = std::make_unique<vorn::gui::ViewModel>(store_.get(), [this] { ++persists_; });
    auto& w = vm();
    const auto& lines = console_.lines();
    // Gives the index of the first matching line, or the number of lines if there is none. The
    // chain of comparisons ends below that number, so it proves that all three lines were printed
    // as well as their order.
    const auto at = [&](const char* l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    EXPECT_LT(at("init View layer"), at("init layout"));
    EXPECT_LT(at("init layout"), at("init Model layer"));
    EXPECT_LT(at("init Model layer"), static_cast<long>(lines.size()));

    EXPECT_EQ(w._link_type_cb->count(), 2);
    EXPECT_EQ(w._link_type_cb->itemText(0), "以太网");
    EXPECT_EQ(w._link_type_cb->itemText(1), "USB");
    // The link types are filled in but none is chosen until the restore has run.
    EXPECT_EQ(w._link_type_cb->currentIndex(), -1);
    for (QWidget* g : {w._dev_list_cb.group(), w._dev_refresh_btn.group(), w._ip_edit.group(), w._port_edit.group()})
        EXPECT_TRUE(g->isHidden());
    EXPECT_FALSE(w._dev_list_cb->isEnabled());
    EXPECT_FALSE(w._filename_edit->isEnabled());
    EXPECT_EQ(w._filename_edit->text(), "");
    EXPECT_FALSE(w._init_btn->isEnabled());
    EXPECT_FALSE(w._capture_btn->isEnabled());
    EXPECT_FALSE(w._view_btn->isEnabled());
    EXPECT_EQ(info(), kModelHint);
    EXPECT_EQ(w._tcp_port.get(), "5025");
    EXPECT_FALSE(w._invert_state.get());
    // Nothing may be written this early, or defaults could replace stored values before they are
    // read.
    EXPECT_EQ(persists_, 0);
}

TEST_F(WindowTest, NewStoreComesUpInTcpModeWithDefaultsAndSixKeysWritten)
{
    open();
    auto& w = vm();
    EXPECT_EQ(w._link_type_cb->currentText(), "以太网");
    EXPECT_TRUE(shown(w._ip_edit.group()));
    EXPECT_TRUE(shown(w._port_edit.group()));
    EXPECT_FALSE(shown(w._dev_list_cb.group()));
    EXPECT_FALSE(shown(w._dev_refresh_btn.group()));
    EXPECT_EQ(w._ip_edit->text(), "");
    EXPECT_EQ(w._port_edit->text(), "5025");
    EXPECT_FALSE(w._invert_check->isChecked());
    EXPECT_TRUE(w._copy_to_clipboard_check->isChecked());
    EXPECT_FALSE(w._custom_filename_check->isChecked());
    EXPECT_FALSE(w._png_check->isChecked());
    EXPECT_FALSE(w._filename_edit->isEnabled());
    EXPECT_TRUE(w._init_btn->isEnabled());
    EXPECT_FALSE(w._capture_btn->isEnabled());
    EXPECT_FALSE(w._view_btn->isEnabled());
    EXPECT_EQ(info(), kModelHint);
    // The count matches the seven keys checked below. Filename is not among them, because the
    // window only reads it.
    EXPECT_EQ(persists_, 7);

    // A separate QSettings object reads the file, so the checks cover what reached the disk and
    // not what the store holds in memory.
    QSettings ini(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.allKeys().size(), 7);
    EXPECT_EQ(ini.value("Mode").toInt(), 0);
    EXPECT_EQ(ini.value("IP").toString(), "");
    EXPECT_EQ(ini.value("Port").toString(), "5025");
    // Booleans are compared as text to pin their spelling in the file.
    EXPECT_EQ(ini.value("ColorInvert").toString(), "false");
    EXPECT_EQ(ini.value("Copy2Clip").toString(), "true");
    EXPECT_EQ(ini.value("CustomFilename").toString(), "false");
    EXPECT_EQ(ini.value("SavePng").toString(), "false");
}

// A port field cleared before the window closed costs the port only; the settings after
// it are restored and so survive the restore's write-back.
TEST_F(WindowTest, EmptyPortTakesItsDefaultAndEverythingElseIsRestored)
{
    // Every value after the empty port differs from its default, so a restore that gave up at the
    // port would fail the checks. This is where the window differs from readSettings, which ends
    // its reading at an empty port.
    preset({{"Mode", 0},
            {"IP", "10.1.2.3"},
            {"Port", ""},
            {"ColorInvert", true},
            {"Copy2Clip", false},
            {"CustomFilename", true},
            {"Filename", "keep"}});
    open();
    auto& w = vm();
    EXPECT_EQ(w._ip_edit->text(), "10.1.2.3");
    EXPECT_EQ(w._port_edit->text(), "5025");
    EXPECT_TRUE(w._invert_check->isChecked());
    EXPECT_FALSE(w._copy_to_clipboard_check->isChecked());
    EXPECT_TRUE(w._custom_filename_check->isChecked());
    EXPECT_EQ(w._filename_edit->text(), "keep");
    QSettings ini(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("ColorInvert").toString(), "true");
    EXPECT_EQ(ini.value("Copy2Clip").toString(), "false");
}

// What a user sets survives closing and opening the window, whatever digits were typed.
TEST_F(WindowTest, SettingsSurviveARestartWithAFullwidthPort)
{
    open();
    auto& w = vm();
    typeInto(w._ip_edit.widget(), "10.0.0.7");
    // Fullwidth digits count as decimal digits and pass the typing check, but the file must get
    // 5026 in ASCII.
    typeInto(w._port_edit.widget(), u"５０２６"_qs);
    QTest::mouseClick(w._invert_check.widget(), Qt::LeftButton);
    QTest::mouseClick(w._copy_to_clipboard_check.widget(), Qt::LeftButton);
    QTest::mouseClick(w._custom_filename_check.widget(), Qt::LeftButton);
    QTest::mouseClick(w._png_check.widget(), Qt::LeftButton);
    // The file is read while the window is still open, which shows that the value is written as it
    // is typed and not at closing.
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("Port").toString(), "5026") << "stored as ASCII";
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("SavePng").toString(), "true");

    // The ViewModel holds a plain pointer to the store, so it has to be destroyed first.
    vm_.reset();
    store_.reset();
    // The count starts again, so that it covers the second window alone.
    persists_ = 0;
    open();
    auto& again = vm();
    EXPECT_EQ(again._ip_edit->text(), "10.0.0.7");
    EXPECT_EQ(again._port_edit->text(), "5026");
    EXPECT_TRUE(again._invert_check->isChecked());
    EXPECT_FALSE(again._copy_to_clipboard_check->isChecked());
    EXPECT_TRUE(again._custom_filename_check->isChecked());
    EXPECT_TRUE(again._png_check->isChecked());
}

// Without a writable settings file the window still works and says so once.
TEST_F(WindowTest, AnUnwritableSettingsFileIsReportedOnce)
{
    // A regular file stands where the path needs a directory, so the settings file cannot be
    // created, whatever rights the user running the test has.
    QFile blocker(dir_.filePath("not-a-dir"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vorn::SettingsStore store(dir_.filePath("not-a-dir/serial.ini"));
    int persists = 0;
    vorn::gui::ViewModel w(&store, [&] {
        ++persists;
        store.persist();
    });
    // The restore runs from the event loop, so the test has to wait for it. Counting the callbacks
    // works here although none of the writes succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return persists >= 6; }, 5000));
    // Several writes have failed by now and this change comes on top of them, yet the count below
    // must still be one.
    w._invert_state.set(true);
    std::vector<std::string> reports;
    // Other console lines are expected too, so only those with this prefix are counted.
    for (const auto& line : console_.lines())
        if (line.starts_with("cannot write the settings file"))
            reports.push_back(line);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("not-a-dir"), std::string::npos) << reports[0];
    EXPECT_TRUE(w._init_btn->isEnabled());
    EXPECT_EQ(w._link_type_cb->currentIndex(), 0);
}

// The file name is read at start but never written: a typed name leaves the stored one.
TEST_F(WindowTest, ATypedFileNameIsNotStored)
{
    preset({{"CustomFilename", true}, {"Filename", "kept"}});
    open();
    auto& w = vm();
    // Typing reaches the field only while it is enabled, so a failure here would make the check on
    // the stored name meaningless.
    ASSERT_TRUE(w._filename_edit->isEnabled());
    typeInto(w._filename_edit.widget(), "other");
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("Filename").toString(), "kept");
}

TEST_F(WindowTest, MissingFilenameRestoresEverythingElseAndCustomNameOnEnablesTheField)
{
    preset({{"Mode", 0},
            {"IP", "10.1.2.3"},
            {"Port", "6000"},
            {"ColorInvert", true},
            {"Copy2Clip", false},
            {"CustomFilename", true}});
    open();
    auto& w = vm();
    EXPECT_EQ(w._port_edit->text(), "6000");
    EXPECT_TRUE(w._invert_check->isChecked());
    EXPECT_FALSE(w._copy_to_clipboard_check->isChecked()) << "a stored false reads as off";
    EXPECT_TRUE(w._custom_filename_check->isChecked());
    // The field follows the check box and not the presence of a stored name, so it is enabled even
    // with nothing to show.
    EXPECT_TRUE(w._filename_edit->isEnabled());
    EXPECT_EQ(w._filename_edit->text(), "");
}

TEST_F(WindowTest, RestoredCustomNameIsShownInTheEnabledField)
{
    preset({{"Mode", 0},
            {"IP", ""},
            {"Port", "5025"},
            {"ColorInvert", false},
            {"Copy2Clip", true},
            {"CustomFilename", true},
            {"Filename", "scope1"}});
    open();
    EXPECT_TRUE(vm()._filename_edit->isEnabled());
    EXPECT_EQ(vm()._filename_edit->text(), "scope1");
    // The control and its bound variable are both checked, because the restored name has to arrive
    // in each.
    EXPECT_EQ(vm()._filename.get(), "scope1");
}

TEST_F(WindowTest, UnknownModeStartsInTcpMode)
{
    preset({{"Mode", 5}, {"IP", "1.2.3.4"}, {"Port", "80"}});
    open();
    EXPECT_EQ(vm()._link_type_cb->currentIndex(), 0);
    EXPECT_TRUE(shown(vm()._ip_edit.group()));
    EXPECT_EQ(vm()._ip_edit->text(), "1.2.3.4");
    QSettings ini(iniPath(), QSettings::IniFormat);
    // The restore writes back what it applied, so the unknown 5 is replaced by 0 in the file.
    EXPECT_EQ(ini.value("Mode").toInt(), 0);
}

TEST_F(WindowTest, RefusedCustomNameValueTakesItsDefaultAndTheFileNameIsRestored)
{
    // "maybe" is not a boolean word, so the box goes to off and "false" is written back. Only that
    // setting is lost: the name after it is still read and shown.
    preset({{"Mode", 0},
            {"IP", ""},
            {"Port", "5025"},
            {"ColorInvert", false},
            {"Copy2Clip", true},
            {"CustomFilename", "maybe"},
            {"Filename", "kept"}});
    open();
    EXPECT_FALSE(vm()._custom_filename_check->isChecked());
    EXPECT_EQ(vm()._filename_edit->text(), "kept");
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("CustomFilename").toString(), "false");
}

TEST_F(WindowTest, UsbModeWithNoInstrument)
{
    // Only the mode is stored, so the other settings come from their defaults.
    preset({{"Mode", 1}});
    open();
    auto& w = vm();
    EXPECT_EQ(w._link_type_cb->currentText(), "USB");
    EXPECT_TRUE(shown(w._dev_list_cb.group()));
    EXPECT_TRUE(shown(w._dev_refresh_btn.group()));
    EXPECT_FALSE(shown(w._ip_edit.group()));
    EXPECT_FALSE(shown(w._port_edit.group()));
    EXPECT_FALSE(w._dev_list_cb->isEnabled());
    EXPECT_EQ(w._dev_list_cb->count(), 0);
    EXPECT_EQ(info(), kNoUsb);
    EXPECT_TRUE(w._init_btn->isEnabled()) << "enabled by the address and port applications";
    EXPECT_FALSE(w._capture_btn->isEnabled());

    // With no device to open, initialising fails, and the button stays enabled so that it can be
    // tried again.
    click(w._init_btn.widget());
    EXPECT_EQ(info(), "连接创建失败");
    EXPECT_TRUE(w._init_btn->isEnabled());
}

TEST_F(WindowTest, UsbModeListsBothFamiliesFirstFamilyFirst)
{
    // The WYL device is added first but must be listed last, because the QEX family comes first in
    // the list. Within a family the order of adding is kept, and the keyboard matches neither pair
    // of ids and is left out.
    bus_->addDevice(kWylVid, kWylPid, 1, 9, "WYL scope");
    bus_->addDevice(kQexVid, kQexPid, 1, 4, "QEX scope A");
    bus_->addDevice(0x1234, 0x5678, 1, 5, "keyboard");
    bus_->addDevice(kQexVid, kQexPid, 2, 6, "QEX scope B");
    preset({{"Mode", 1}});
    open();
    auto& w = vm();
    ASSERT_EQ(w._dev_list_cb->count(), 3);
    EXPECT_EQ(w._dev_list_cb->itemText(0), "QEX scope A");
    EXPECT_EQ(w._dev_list_cb->itemText(1), "QEX scope B");
    EXPECT_EQ(w._dev_list_cb->itemText(2), "WYL scope");
    EXPECT_EQ(w._dev_list_cb->currentIndex(), 0);
    // The first entry is selected after the scan, and the bound variable has to follow it.
    EXPECT_EQ(w._usb_dev.get(), "QEX scope A");
    EXPECT_TRUE(w._dev_list_cb->isEnabled());
    EXPECT_EQ(info(), kReadyHint);
    EXPECT_TRUE(w._init_btn->isEnabled());
    EXPECT_FALSE(w._capture_btn->isEnabled());
}

TEST_F(WindowTest, UsbInitialiseOpensTheSelectedDevice)
{
    const auto a = bus_->addDevice(kQexVid, kQexPid, 1, 4, "QEX A");
    const auto b = bus_->addDevice(kWylVid, kWylPid, 1, 7, "WYL B");
    preset({{"Mode", 1}});
    open();
    auto& w = vm();
    // Choosing the second entry makes the test fail if initialising simply opened the first device
    // found.
    choose(w._dev_list_cb.widget(), 1);
    EXPECT_EQ(w._usb_dev.get(), "WYL B");
    click(w._init_btn.widget());
    EXPECT_EQ(info(), "就绪");
    EXPECT_TRUE(w._capture_btn->isEnabled());
    EXPECT_FALSE(w._init_btn->isEnabled());
    EXPECT_FALSE(w.scpiclient.isclosed());
    // The link is acquired at the first transfer: a query reaches device b only.
    w.scpiclient.run(vorn::link::CMD_TYPE::STR_ARGS, vorn::link::RET_TYPE::NO_RET, "*CLS");
    EXPECT_EQ(bus_->written(a), "");
    // The text sent is the command, a space and a line feed. The space is there even though no
    // argument follows.
    EXPECT_EQ(bus_->written(b), "*CLS \n");
}

// Windows: a device whose driver libusb cannot use is listed, marked; 初始化 on it says why
// on the console and in the info line.
TEST_F(WindowTest, AUsbDeviceThatNeedsWinUsbIsMarkedAndInitialiseSaysSo)
{
    const auto a = bus_->addDevice(kQexVid, kQexPid, 1, 4, "QEX A");
    bus_->failOpen(a, vorn::Failure::NeedsDriver);
    preset({{"Mode", 1}});
    open();
    auto& w = vm();
    ASSERT_EQ(w._dev_list_cb->count(), 1);
    EXPECT_EQ(w._dev_list_cb->itemText(0), "USB 3068:0017 (需要WinUSB驱动)");
    vorn::test::DiagCapture lines;
    click(w._init_btn.widget());
    EXPECT_EQ(info(), "该USB设备需要WinUSB驱动");
    EXPECT_TRUE(lines.contains(vorn::describeFailure(vorn::Failure::NeedsDriver, "USB 3068:0017")));
    EXPECT_FALSE(w._capture_btn->isEnabled());
}

TEST_F(WindowTest, LinkTypeEventsSwitchTheRow)
{
    bus_->addDevice(kQexVid, kQexPid, 1, 4, "QEX A");
    open();
    auto& w = vm();
    // Switching to USB scans at once, so the device appears in the list without a refresh.
    choose(w._link_type_cb.widget(), 1);
    EXPECT_TRUE(shown(w._dev_list_cb.group()));
    EXPECT_FALSE(shown(w._ip_edit.group()));
    EXPECT_EQ(w._dev_list_cb->currentText(), "QEX A");
    EXPECT_TRUE(w._init_btn->isEnabled()) << "update found a name";
    EXPECT_EQ(info(), kReadyHint);
    // The new mode is in the file right after the switch, with no need to close the window.
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("Mode").toInt(), 1);

    choose(w._link_type_cb.widget(), 0);
    EXPECT_TRUE(shown(w._ip_edit.group()));
    EXPECT_TRUE(shown(w._port_edit.group()));
    EXPECT_FALSE(shown(w._dev_list_cb.group()));
    EXPECT_FALSE(shown(w._dev_refresh_btn.group()));
    // After a switch the user has to initialise again, so that button is on and capture is off.
    EXPECT_TRUE(w._init_btn->isEnabled());
    EXPECT_FALSE(w._capture_btn->isEnabled());
    // The address group comes back before the port group, after the link-type group.
    EXPECT_LT(w._link_type_cb.group()->x(), w._ip_edit.group()->x());
    EXPECT_LT(w._ip_edit.group()->x(), w._port_edit.group()->x());
}

TEST_F(WindowTest, ChoosingUsbAgainScansAgainAndReselectsTheFirstDevice)
{
    bus_->addDevice(kQexVid, kQexPid, 1, 4, "QEX A");
    preset({{"Mode", 1}});
    open();
    auto& w = vm();
    bus_->addDevice(kQexVid, kQexPid, 1, 3, "QEX new");
    // Index 1 is already chosen, a case in which QComboBox::setCurrentIndex emits no change
    // signal. The scan must run all the same, which is how the second device gets into the list.
    vorn::gui::current(w._link_type_cb.widget(), 1);
    EXPECT_EQ(w._dev_list_cb->count(), 2);
    EXPECT_EQ(w._dev_list_cb->currentIndex(), 0);
}

TEST_F(WindowTest, RefreshThatFindsNothingKeepsButtonsAndShowsTheLastName)
{
    const auto a = bus_->addDevice(kQexVid, kQexPid, 1, 4, "QEX A");
    preset({{"Mode", 1}});
    open();
    auto& w = vm();
    bus_->unplug(a);
    // The state is recorded and compared later, since a refresh that finds nothing has to leave
    // the button as it was.
    const bool initBefore = w._init_btn->isEnabled();
    QTest::mouseClick(w._dev_refresh_btn.widget(), Qt::LeftButton);
    EXPECT_EQ(info(), kNoUsb);
    EXPECT_FALSE(w._dev_list_cb->isEnabled());
    // With no options left, the list shows the name as its placeholder text.
    EXPECT_EQ(w._dev_list_cb->currentIndex(), -1);
    EXPECT_EQ(w._dev_list_cb->placeholderText(), "QEX A");
    EXPECT_EQ(w._init_btn->isEnabled(), initBefore);
    EXPECT_FALSE(w._capture_btn->isEnabled());

    // The device comes back with 11 where it had 4 before, and the new scan must still find it and
    // enable the list again.
    bus_->replug(a, 11);
    QTest::mouseClick(w._dev_refresh_btn.widget(), Qt::LeftButton);
    EXPECT_EQ(info(), kReadyHint);
    EXPECT_TRUE(w._dev_list_cb->isEnabled());
    EXPECT_TRUE(w._init_btn->isEnabled());
}

TEST_F(WindowTest, TcpInitialiseAgainstTheSimulator)
{
    ScopeSimulator sim;
    open();
    auto& w = vm();
    typeInto(w._ip_edit.widget(), "127.0.0.1");
    // The simulator's port is known only at run time, so it is typed in as a user would do it.
    typeInto(w._port_edit.widget(), QString::number(sim.port()));
    // Cleared so that the check for the connection line sees only what this initialise prints.
    console_.clear();
    click(w._init_btn.widget());
    EXPECT_EQ(info(), "就绪");
    EXPECT_TRUE(w._capture_btn->isEnabled());
    EXPECT_FALSE(w._init_btn->isEnabled());
    EXPECT_TRUE(console_.contains("建立TCP连接"));

    // Typing while the link is open: capture off, initialise on, the link stays.
    QTest::keyClick(w._port_edit.widget(), Qt::Key_End);
    QTest::keyClick(w._port_edit.widget(), Qt::Key_Backspace);
    EXPECT_FALSE(w._capture_btn->isEnabled());
    EXPECT_TRUE(w._init_btn->isEnabled());
    EXPECT_FALSE(w.scpiclient.isclosed());
}

TEST_F(WindowTest, TcpInitialiseChecksAddressBeforePort)
{
    struct Case {
        const char* ip;
        const char* port;
        const char* info;
    };
    // The last case has both fields wrong and reports only the address, which proves that the
    // address is checked first.
    const Case cases[] = {
        {"192.168.1", "5025", "IP输入不正确"},
        {"1.2.3.4", "", "端口输入不正确"},
        {"", "", "IP输入不正确"},
    };
    open();
    auto& w = vm();
    for (const auto& c : cases) {
        // Setting the variables directly goes round the keystroke checks, so the checks made by
        // initialise are what is tested.
        w._tcp_ip.set(c.ip);
        w._tcp_port.set(c.port);
        // Replaces the message of the previous round, so a case cannot pass on text that was
        // already there.
        vm()._show_info.set("before");
        click(w._init_btn.widget());
        EXPECT_EQ(info(), QString::fromUtf8(c.info)) << c.ip << " / " << c.port;
        EXPECT_TRUE(w._init_btn->isEnabled());
        EXPECT_FALSE(w._capture_btn->isEnabled());
        EXPECT_TRUE(w.scpiclient.isclosed());
    }
}

TEST_F(WindowTest, TcpInitialiseWhereNothingListens)
{
    // Declared first and kept to the end of the test, so that the port stays reserved for refusing
    // while the window tries it.
    const vorn::test::RefusingTcpPort refusing;
    open();
    auto& w = vm();
    w._tcp_ip.set("127.0.0.1");
    w._tcp_port.set(QString::number(refusing.port()));
    click(w._init_btn.widget());
    EXPECT_EQ(info(), "连接创建失败");
    EXPECT_TRUE(w._init_btn->isEnabled());
    EXPECT_FALSE(w._capture_btn->isEnabled());
}

// Whatever the typing checks let through connects: leading zeros, and decimal digits of
// any script.
TEST_F(WindowTest, AddressesAndPortsTheChecksAcceptConnect)
{
    ScopeSimulator sim;
    QString fullwidthPort;
    // 0xFF10 is the fullwidth zero and the other digits follow it in order, so 5 becomes 0xFF15.
    for (const QChar c : QString::number(sim.port()))
        fullwidthPort += QChar(0xFF10 + c.digitValue());
    // Each row is another spelling of the simulator's own address and port: fullwidth digits or
    // leading zeros. The text has to be normalised before connecting, or a row would fail.
    const struct {
        QString ip;
        QString port;
    } cases[] = {
        {"127.0.0.1", fullwidthPort},
        {"127.000.000.001", QString::number(sim.port())},
        {"127.0.0.01", "0" + QString::number(sim.port())},
        {u"１２７.０.０.１"_qs, QString::number(sim.port())},
    };
    open();
    auto& w = vm();
    for (const auto& c : cases) {
        typeInto(w._ip_edit.widget(), c.ip);
        typeInto(w._port_edit.widget(), c.port);
        // Makes sure no keystroke was refused; otherwise the connection would be tried with a
        // different text than the case names.
        ASSERT_EQ(w._ip_edit->text(), c.ip);
        // A successful initialise disables this button, and the typing at the start of the next
        // round enables it again.
        click(w._init_btn.widget());
        EXPECT_EQ(info(), "就绪") << c.ip.toStdString() << " : " << c.port.toStdString();
    }
}

TEST_F(WindowTest, TypingChecksRefuseKeystrokesThatWouldMakeTheTextInvalid)
{
    open();
    auto& w = vm();
    // The last 0 would make the group 300, above 255, so that key is refused and 30 stays.
    typeInto(w._ip_edit.widget(), "192.168.1.300");
    EXPECT_EQ(w._ip_edit->text(), "192.168.1.30");
    // A fourth dot is refused but the 5 after it is accepted, so it joins the 4 and makes 45.
    typeInto(w._ip_edit.widget(), "1.2.3.4.5");
    EXPECT_EQ(w._ip_edit->text(), "1.2.3.45");
    // The last 6 would go above 65535, so 6553 is left. In the next text the letter is dropped and
    // the digits around it are kept.
    typeInto(w._port_edit.widget(), "65536");
    EXPECT_EQ(w._port_edit->text(), "6553");
    typeInto(w._port_edit.widget(), "8a0");
    EXPECT_EQ(w._port_edit->text(), "80");
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("Port").toString(), "80");

    // The file name field is disabled until this is on, and a disabled field takes no keys.
    w._custom_filename_state.set(true);
    typeInto(w._filename_edit.widget(), "a/b:c");
    EXPECT_EQ(w._filename_edit->text(), "abc");
    EXPECT_EQ(w._filename.get(), "abc");
}

TEST_F(WindowTest, DefaultHandlersAndLateInstalledHandlers)
{
    open();
    auto& w = vm();
    console_.clear();
    // No handler is installed for this event, so the default one prints its line. Setting the same
    // value again prints a second line, because the event is raised on every set and not just on a
    // change.
    w._show_info.set("x");
    w._show_info.set("x");
    EXPECT_EQ(console_.lines(), (std::vector<std::string>{"default func", "default func"}));

    console_.clear();
    // This event has a handler of its own, so it adds no "default func" line to the count below.
    w._custom_filename_state.set(true);
    typeInto(w._filename_edit.widget(), "ab");
    // The field was empty, so only the two keys change the text.
    EXPECT_EQ(std::count(console_.lines().begin(), console_.lines().end(), "default func"), 2);

    int calls = 0;
    // Installing a handler after the window is up replaces the default one for later events.
    w.set_bind_event(vorn::gui::events::kOnFilenameChanged, [&](const QVariantList&) {
        ++calls;
        return QVariant();
    });
    // The field already holds "ab" from the typing above, so neither call changes the value and
    // both must still reach the handler.
    w._filename.set("ab");
    w._filename.set("ab");
    EXPECT_EQ(calls, 2) << "an equal value raises the event too";
}

TEST_F(WindowTest, CheckboxesPersistAndOnlyCustomNameTouchesAControl)
{
    open();
    auto& w = vm();
    // The restore has already made its own persist calls, so the three clicks are counted as a
    // difference.
    const int before = persists_;
    QTest::mouseClick(w._invert_check.widget(), Qt::LeftButton);
    EXPECT_TRUE(w._invert_state.get());
    QTest::mouseClick(w._copy_to_clipboard_check.widget(), Qt::LeftButton);
    EXPECT_FALSE(w._copy_to_cb_state.get());
    QTest::mouseClick(w._custom_filename_check.widget(), Qt::LeftButton);
    EXPECT_TRUE(w._filename_edit->isEnabled());
    EXPECT_EQ(persists_, before + 3);
    QSettings ini(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("ColorInvert").toString(), "true");
    EXPECT_EQ(ini.value("Copy2Clip").toString(), "false");
    EXPECT_EQ(ini.value("CustomFilename").toString(), "true");
    // A second click turns the option off again, and the field has to be disabled with it.
    QTest::mouseClick(w._custom_filename_check.widget(), Qt::LeftButton);
    EXPECT_FALSE(w._filename_edit->isEnabled());
}

TEST(WindowWithoutStore, KeepsItsSettingsInMemoryAndStartsWithDefaults)
{
    vorn::test::DiagCapture console;
    vorn::gui::ViewModel w;
    // The restore comes from the event loop here too, and the link type going from -1 to 0 shows
    // that it has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w._link_type_cb->currentIndex() == 0; }, 5000));
    EXPECT_EQ(w._port_edit->text(), "5025");
    EXPECT_TRUE(w._copy_to_clipboard_check->isChecked());
}

TEST_F(WindowTest, WindowIsTheFixedSizeOfItsLayout)
{
    open();
    // The size hint is worked out from the layout and the size is what the View really has, so the
    // two agree only while the contents fit the fixed size.
    EXPECT_EQ(vm().master()->sizeHint(), QSize(570, 320));
    EXPECT_EQ(vm().size(), QSize(570, 320));
}

} // namespace
