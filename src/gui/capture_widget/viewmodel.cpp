#include "viewmodel.h"

#include "core/capture/capture.h"
#include "core/diag.h"
#include "core/failure_text.h"
#include "core/files/utf8path.h"
#include "core/instrument/instrument.h"
#include "discovery/search.h"
#include "gui/capture_widget/events.h"
#include "gui/capture_widget/progresstext.h"
#include "gui/utils/binding.h"
#include "tools/osutils.h"
#include "tools/settingsrestore.h"
#include "tools/validateutils.h"
#include "vorn/version.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>

#include <atomic>

namespace vorn::gui {
namespace {

// Positions of the link list, which holds its options in the order of link::PORT.
constexpr int kTcp = static_cast<int>(link::PORT::TCP);
// Handlers compare the list's current index with kTcp and kUsb, so the texts given to setValues in
// _init_widget must stay in this order.
constexpr int kUsb = static_cast<int>(link::PORT::USB);

// How far a block has come: written on the worker, shown from the window's thread. A total
// of 0: no block header yet.
struct BlockGauge {
    // Relaxed access is enough here: the numbers only feed a label, and the capture's result does
    // not travel through them.
    std::atomic<std::size_t> received{0};
    std::atomic<std::size_t> total{0};
};

// Adapts a plain text check to the registry's handler form, so that keystroke checks can be
// replaced by name like other events.
Handler checkWith(bool (*check)(const QString&))
{
    // QVariantList::value(0) gives an invalid QVariant when no argument came, so the check then
    // sees an empty string instead of an index out of range.
    return [check](const QVariantList& args) { return QVariant(check(args.value(0).toString())); };
}

} // namespace

ViewModel::ViewModel(SettingsMap* param_dict, std::function<void()> serial_back, const QString& save_dir,
                     link::net::SocketWaits tcp_waits, std::shared_ptr<link::usb::Backend> usb_bus)
    : View(nullptr, false),
      Model(),
      _save_dir(save_dir.isEmpty() ? QCoreApplication::applicationDirPath() : save_dir),
      _tcp_waits(tcp_waits),
      _usb_bus(std::move(usb_bus)),
      _param_dict(param_dict ? param_dict : &_own_settings),
      _serial_back(serial_back ? std::move(serial_back) : [] {}),
      _link_work(master(), {_link_layout, _tool_layout})
{
    scpiclient.watch(&_link_work.cancelFlag());
    _init_widget();
    _set_widget_bind_var();
    _set_bind_event();
    _set_widget_callback();
    after(100, [this] { _serial(); });
}

int ViewModel::mainloop()
{
    master()->show();
    return QApplication::exec();
}

// The window is the timer's context object: if it is destroyed before ms have passed, Qt drops the
// call and fn never runs on a dead window.
void ViewModel::after(int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); }

void ViewModel::_init_widget()
{
    setValues(_link_type_cb.widget(), {tr("以太网"), tr("USB")}); // nothing selected
    _dev_list_cb.visible(false);
    _dev_refresh_btn.visible(false);
    _ip_edit.visible(false);
    _port_edit.visible(false);
    // The three buttons start disabled and are enabled by the handlers: initialise once a link can
    // be chosen, capture after a connect, view after a saved file.
    _init_btn->setEnabled(false);
    _capture_btn->setEnabled(false);
    _view_btn->setEnabled(false);
}

void ViewModel::_set_widget_bind_var()
{
    bind(_link_type, _link_type_cb.widget());
    bind(_usb_dev, _dev_list_cb.widget());
    bind(_tcp_ip, _ip_edit.widget());
    bind(_tcp_port, _port_edit.widget());
    bind(_show_info, _info_label.widget());
    bind(_invert_state, _invert_check.widget());
    bind(_copy_to_cb_state, _copy_to_clipboard_check.widget());
    bind(_custom_filename_state, _custom_filename_check.widget());
    bind(_png_state, _png_check.widget());
    bind(_filename, _filename_edit.widget());
}

void ViewModel::_set_bind_event()
{
    // Turns a member function without arguments into a Handler: the event's arguments are ignored
    // and an empty QVariant is returned.
    const auto member = [this](void (ViewModel::*fn)()) {
        return [this, fn](const QVariantList&) {
            (this->*fn)();
            return QVariant();
        };
    };
    // set_bind_event only replaces handlers of names that are registered already; an unknown name
    // is reported on the console and stays without a handler.
    set_bind_event(events::kOnLinkTypeChanged, member(&ViewModel::_onLinkTypeChanged));
    set_bind_event(events::kOnUsbDeviceChanged, member(&ViewModel::_onUsbDeviceChanged));
    set_bind_event(events::kOnUsbRefreshClicked, member(&ViewModel::_onUsbRefreashClicked));
    set_bind_event(events::kOnTcpIPChanged, member(&ViewModel::_onTcpIPChanged));
    set_bind_event(events::kOnTcpPortChanged, member(&ViewModel::_onTcpPortChanged));
    set_bind_event(events::kOnTcpSearchClicked, member(&ViewModel::_onTcpSearchClicked));
    set_bind_event(events::kOnTcpIPInputValidate, checkWith(tools::IPV4InputValidate));
    set_bind_event(events::kOnTcpPortInputValidate, checkWith(tools::IPPORTInputValidate));
    set_bind_event(events::kOnFilenameInputValidate, checkWith(tools::FileNameInputValidate));
    set_bind_event(events::kOnInvertStateChanged, member(&ViewModel::_onInvertStateChanged));
    set_bind_event(events::kOnCopytoClipBoardStateChanged, member(&ViewModel::_onCopytoClipBoardStateChanged));
    set_bind_event(events::kOnCustomFileNameStateChanged, member(&ViewModel::_onCustomFileNameStateChanged));
    set_bind_event(events::kOnPngStateChanged, member(&ViewModel::_onPngStateChanged));
    set_bind_event(events::kOnInitBtnClicked, member(&ViewModel::_onInitBtnClicked));
    set_bind_event(events::kOnCaptureBtnClicked, member(&ViewModel::_onCaptureBtnClicked));
    set_bind_event(events::kOnViewBtnClicked, member(&ViewModel::_onViewBtnClicked));
}

void ViewModel::_set_widget_callback()
{
    _dev_refresh_btn->onClick([this](QMouseEvent*) { get_bind_func(events::kOnUsbRefreshClicked)({}); });
    QObject::connect(_search_action, &QAction::triggered, this, [this] { get_bind_func(events::kOnTcpSearchClicked)({}); });

    // The checks are fetched once, here; the buttons fetch their handler at each press.
    const auto validator = [this](QLatin1String event) {
        // The handler is copied into the validator, so a later set_bind_event for the same name
        // does not change the check. An exception inside the check comes back as an empty
        // QVariant, which toBool() reads as false, so the text is refused.
        return [check = get_bind_func(event)](const QString& text) { return check({text}).toBool(); };
    };
    installValidator(_ip_edit.widget(), validator(events::kOnTcpIPInputValidate));
    installValidator(_port_edit.widget(), validator(events::kOnTcpPortInputValidate));
    installValidator(_filename_edit.widget(), validator(events::kOnFilenameInputValidate));

    const auto press = [this](QPushButton* button, QLatin1String event) {
        // The lookup happens inside the lambda, at click time, so a handler installed later takes
        // effect at the next press.
        QObject::connect(button, &QPushButton::clicked, this, [this, event] { get_bind_func(event)({}); });
    };
    press(_init_btn.widget(), events::kOnInitBtnClicked);
    press(_capture_btn.widget(), events::kOnCaptureBtnClicked);
    press(_view_btn.widget(), events::kOnViewBtnClicked);

    // Keys for a hand that is on the instrument, not on the mouse. A key clicks its button,
    // which does nothing while the button is disabled (also during link work).
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        QObject::connect(new QShortcut(keys, master()), &QShortcut::activated, _capture_btn.widget(),
                         &QPushButton::click);
    _capture_btn->setToolTip(tr("快捷键: F5, Ctrl+Enter"));
    // Enter in either address field clicks initialise, and so does nothing while that button is
    // disabled.
    for (QLineEdit* field : {_ip_edit.widget(), _port_edit.widget()})
        QObject::connect(field, &QLineEdit::returnPressed, _init_btn.widget(), &QPushButton::click);
}

void ViewModel::_serial()
{
    const settings::RestoredSettings s = settings::readSettings(*_param_dict);
    current(_link_type_cb.widget(), s.mode);
    _tcp_ip.set(s.ip);
    _tcp_port.set(QString::number(s.port));
    _invert_state.set(s.invert);
    _copy_to_cb_state.set(s.copyToClipboard);
    _custom_filename_state.set(s.customFilename);
    _png_state.set(s.savePng);
    _filename.set(s.filename);
    _screen_query = s.screenQueryGiven ? std::optional(s.screenQuery.toStdString()) : std::nullopt;
    if (s.screenQueryRefused)
        diag::say("ScreenQuery in serial.ini is not one line of text: the screen is asked as the instrument's kind says");
}

void ViewModel::_showTcpControls(bool tcp)
{
    // A group shown again joins the end of the row: hide first, then show left to right.
    if (tcp) {
        _dev_list_cb.visible(false);
        _dev_refresh_btn.visible(false);
        _ip_edit.visible(true);
        _port_edit.visible(true);
    } else {
        _ip_edit.visible(false);
        _port_edit.visible(false);
        _dev_list_cb.visible(true);
        _dev_refresh_btn.visible(true);
    }
}

// Both buttons are switched off first, so a link type only gets back what it can use at once. TCP
// may initialise immediately; USB has to wait until the scan finds an instrument; with no known
// type selected, both stay off and the fields are hidden.
void ViewModel::_onLinkTypeChanged()
{
    const int index = _link_type_cb->currentIndex();
    _store(settings::kMode, index);
    _init_btn->setEnabled(false);
    _capture_btn->setEnabled(false);
    if (index == kTcp) {
        _showTcpControls(true);
        _init_btn->setEnabled(true);
    } else if (index == kUsb) {
        _showTcpControls(false);
        _update_usb_dev_options();
    } else {
        _dev_list_cb.visible(false);
        _dev_refresh_btn.visible(false);
        _ip_edit.visible(false);
        _port_edit.visible(false);
    }
}

// Another device needs a new initialise before the next capture, hence the swap of the two
// buttons. Unlike the TCP fields, the chosen device is not stored in the settings.
void ViewModel::_onUsbDeviceChanged()
{
    _init_btn->setEnabled(true);
    _capture_btn->setEnabled(false);
}

void ViewModel::_onUsbRefreashClicked() { _update_usb_dev_options(); }

void ViewModel::_onTcpIPChanged()
{
    _init_btn->setEnabled(true);
    // The open link still belongs to the earlier address, so capturing is blocked until initialise
    // has connected to the new one.
    _capture_btn->setEnabled(false);
    _store(settings::kIP, _tcp_ip.get());
}

void ViewModel::_onTcpPortChanged()
{
    _init_btn->setEnabled(true);
    _capture_btn->setEnabled(false);
    _store(settings::kPort, _tcp_port.get());
}

void ViewModel::_type(QLineEdit* field, const QString& text)
{
    // With the whole text selected, insert() replaces it instead of adding to it.
    field->selectAll();
    field->insert(text); // an edit: the field's check runs, and the bound variable is written
}

void ViewModel::_onTcpSearchClicked()
{
    _show_info.set(tr("正在搜索…"));
    const auto searched = _link_work.run([this] { return discovery::search(discovery::kDefaultLimit, &_link_work.cancelFlag()); });
    if (!searched || searched->why == Failure::Cancelled)
        return; // link work is running already, or the window is closing
    if (!*searched) {
        diag::say(describeSearchFailure(searched->why, searched->detail));
        _show_info.set(tr("搜索失败"));
        return;
    }
    const std::vector<discovery::Found>& found = searched->value.found;
    if (found.empty()) {
        _show_info.set(tr("未找到仪器.\n请确认仪器与本机在同一子网, 且防火墙允许 UDP 端口 111 和 5353."));
        return;
    }
    _show_info.set(tr("找到 %n 台仪器, 请在列表中选择.", nullptr, static_cast<int>(found.size())));
    delete _found_menu;
    _found_menu = new QMenu(master());
    for (const discovery::Found& f : found) {
        const QString address = QString::fromStdString(link::net::dottedDecimal(f.address));
        const QString port = QString::number(f.port);
        const QString names =
            f.identity ? QString::fromStdString(instrument::identityText(*f.identity)) : tr("(*IDN? 无应答)");
        // A menu reads "&" as the mark of a shortcut key.
        const QString text = QString(names).replace(QLatin1Char('&'), QStringLiteral("&&")) + QStringLiteral(" - ")
                             + address + QLatin1Char(':') + port;
        QObject::connect(_found_menu->addAction(text), &QAction::triggered, this,
                         [this, address, port, resource = f.resource] {
                             _type(_ip_edit.widget(), address);
                             _type(_port_edit.widget(), port);
                             _found_choice = FoundChoice{address, port, resource};
                         });
    }
    _found_menu->popup(_ip_edit->mapToGlobal(QPoint(0, _ip_edit->height())));
}

void ViewModel::_onInvertStateChanged() { _store(settings::kColorInvert, _invert_state.get()); }

void ViewModel::_onCopytoClipBoardStateChanged() { _store(settings::kCopy2Clip, _copy_to_cb_state.get()); }

void ViewModel::_onCustomFileNameStateChanged()
{
    _store(settings::kCustomFilename, _custom_filename_state.get());
    _filename_edit->setEnabled(_custom_filename_state.get());
}

void ViewModel::_onPngStateChanged() { _store(settings::kSavePng, _png_state.get()); }

void ViewModel::_onInitBtnClicked()
{
    const int index = _link_type_cb->currentIndex();
    std::optional<Status> opened = Failure::NotOpen;
    std::optional<link::Link> chosen;
    if (index == kUsb) {
        const int device = _dev_list_cb->currentIndex();
        if (device >= 0 && static_cast<std::size_t>(device) < _usb_found.size())
            chosen = _usb_found[static_cast<std::size_t>(device)];
        else {
            opened = Failure::DeviceNotFound;
            _link_name.clear();
        }
    } else if (index == kTcp) {
        const auto endpoint = _check_tcp_ip_port();
        if (!endpoint)
            return;
        diag::say("建立TCP连接");
        const bool found = _found_choice && _found_choice->ip == _tcp_ip.get() && _found_choice->port == _tcp_port.get();
        const link::Resource::Kind foundKind = found ? _found_choice->resource.kind : link::Resource::Socket;
        if (foundKind == link::Resource::Instr || foundKind == link::Resource::Hislip) {
            // The fields show its raw port, which it may not have: the link is the one that found it.
            chosen = link::linkOf(_found_choice->resource, _tcp_waits);
            diag::say(foundKind == link::Resource::Instr ? "the link is VXI-11," : "the link is HiSLIP,",
                      link::resourceText(_found_choice->resource));
        } else {
            // Ethernet means the instrument at that address, whatever the port field holds.
            chosen = link::instrumentAt(*endpoint, _tcp_waits, false);
        }
    } else {
        diag::say("未知连接.");
    }
    if (chosen) {
        // A new link is a new session: it may be another instrument now.
        capture::Session session(scpiclient, *chosen, _kinds);
        opened = _link_work.run([&session] { return session.open(); });
        if (opened)
            _link_name = link::linkText(*chosen);
        if (opened && *opened)
            _session.emplace(std::move(session));
    }
    if (!opened || opened->why == Failure::Cancelled)
        return; // link work is running already, or the window is closing
    if (*opened) {
        _show_info.set(tr("就绪"));
        _capture_btn->setEnabled(true);
        _init_btn->setEnabled(false);
    } else {
        diag::say(describeFailure(opened->why, _link_name, opened->detail));
        _show_info.set(opened->why == Failure::NeedsDriver ? tr("该USB设备需要WinUSB驱动") : tr("连接创建失败"));
    }
}

void ViewModel::_update_usb_dev_options()
{
    // The update closes any open link, then scans the bus.
    auto found = _link_work.run([this] {
        scpiclient.close();
        return link::usbInstruments(_usb_bus);
    });
    if (!found)
        return;
    _usb_found = std::move(*found);
    QStringList names;
    for (const link::Link& usb : _usb_found)
        names.append(QString::fromStdString(link::linkText(usb))
                     + (link::needsDriver(usb) ? tr(" (需要WinUSB驱动)") : QString()));

    QComboBox* list = _dev_list_cb.widget();
    setValues(list, names); // the shown text stays until an option is selected
    if (names.isEmpty()) {
        list->setEnabled(false);
        _show_info.set(tr("检测不到USB设备."));
        return;
    }
    list->setEnabled(true);
    current(list, 0);
    _init_btn->setEnabled(true);
    _show_info.set(tr("请正确配置然后点击初始化按钮."));
}

// Address comes before port, so when both are wrong the info line speaks of the address only.
std::optional<link::net::TcpEndpoint> ViewModel::_check_tcp_ip_port()
{
    // The grammar of IPV4FullValidate and IPPORTFullValidate, keeping the values.
    const auto address = link::net::parseAddress(_tcp_ip.get().toStdU32String());
    if (!address) {
        _show_info.set(tr("IP输入不正确"));
        return std::nullopt;
    }
    const auto port = link::net::parsePort(_tcp_port.get().toStdU32String());
    if (!port) {
        _show_info.set(tr("端口输入不正确"));
        return std::nullopt;
    }
    return link::net::TcpEndpoint{*address, *port};
}

void ViewModel::_onCaptureBtnClicked()
{
    std::optional<std::string> customName;
    if (_custom_filename_state.get())
        customName = _filename.get().toStdString();
    std::filesystem::path folder = QDir(_save_dir).filesystemAbsolutePath();
    folder.make_preferred(); // the viewer is handed the path with the system's own separators
    capture::Request request{_invert_state.get(), std::move(customName), std::move(folder)};
    request.format = _png_state.get() ? capture::ImageFormat::Png : capture::ImageFormat::Bmp;
    request.query = _screen_query;
    request.clipboard = _copy_to_cb_state.get();
    request.software = std::string("vorn-screenshot ") + kVersion;

    // The progress goes straight to the label: it is no setting of the window, and the
    // info variable's event would add a console line per update.
    BlockGauge gauge;
    QString shown;
    const auto showProgress = [&] {
        const std::size_t total = gauge.total.load(std::memory_order_relaxed);
        if (total == 0)
            return;
        const QString text = receivingText(gauge.received.load(std::memory_order_relaxed), total);
        if (text != shown)
            _info_label->setText(shown = text);
    };
    const auto taken = _link_work.run(
        [&] {
            scpiclient.setProgress([&gauge](std::size_t received, std::size_t total) {
                gauge.received.store(received, std::memory_order_relaxed);
                gauge.total.store(total, std::memory_order_relaxed);
            });
            auto shot = _session->next(request);
            scpiclient.setProgress({});
            return shot;
        },
        showProgress);
    if (!taken)
        return; // link work is running already
    const auto& shot = *taken;
    _info_label->setText(_show_info.get());

    if (shot.why == Failure::Cancelled)
        return; // the window is closing
    if (!shot)
        diag::say(capture::failureText(shot, _link_name, request.folder));
    if (!shot && !capture::savingFailed(shot.why)) {
        _capture_btn->setEnabled(false);
        _show_info.set(tr("截图失败, 连接可能中断, 请重新初始化"));
        if (_link_type_cb->currentIndex() == kUsb)
            _update_usb_dev_options();
        _init_btn->setEnabled(true);
        return;
    }
    QString outcome = tr("截图保存失败");
    if (shot) {
        _save_path = shot.value.file;
        outcome = tr("截图成功, 文件名:") + QString::fromStdString(files::utf8FromPath(_save_path.filename()));
    }
    _view_btn->setEnabled(!_save_path.empty());
    if (_copy_to_cb_state.get()) {
        bool copied = false;
        if (!shot.value.image.empty()) { // else a screen the clipboard cannot take: the capture said so
            try {
                BMPRawDataToClipBoard(shot.value.image);
                copied = true;
            } catch (const ClipboardError& e) {
                diag::say("复制到剪贴板失败:", e.what());
            }
        }
        if (!copied)
            outcome += tr(", 复制到剪贴板失败");
    }
    _show_info.set(outcome);
}

void ViewModel::_onViewBtnClicked()
{
    if (_save_path.empty()) {
        diag::say("路径有误");
        return;
    }
    OpenFileInSystem(_save_path);
}

} // namespace vorn::gui
