#pragma once
// The capture window as the program uses it: the layout (View) joined with the state
// (Model), the handlers that tie them together, the settings restore and write-back,
// and the capture itself. Link work (connect, bus scan, screen read) runs on a worker
// thread (linkwork.h); each handler still returns only when its work is done.

#include "core/capture/session.h"
#include "core/instrument/instrument.h"
#include "core/link/factory.h"
#include "core/link/net/endpoint.h"
#include "gui/capture_widget/model.h"
#include "gui/capture_widget/view.h"
#include "gui/linkwork.h"
#include "tools/settingskeys.h"
#include "tools/settingsstore.h"

#include <QMenu>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vorn::gui {

class ViewModel : public View, public Model {
    Q_OBJECT // for tr(), whose texts lupdate files under this class
        public :
        // param_dict is read and written by key (not owned; it must outlive the window);
        // serial_back is called once after every write. Without them the window keeps its
        // settings in memory only. Screenshots go to save_dir (empty: the program's directory);
        // the TCP links that initialise opens keep tcp_waits. The device list is usb_bus's. The
        // restore runs from the event loop 100 ms later.
        explicit ViewModel(SettingsMap* param_dict = nullptr, std::function<void()> serial_back = {},
                           const QString& save_dir = {}, link::net::SocketWaits tcp_waits = link::net::kDefaultTcpWaits,
                           std::shared_ptr<link::usb::Backend> usb_bus = link::usb::libusbBackend());

    // The instrument kinds a capture recognises (instrument::kindsInEffect); the built-in ones
    // until set. A link initialised later uses them.
    void setKinds(std::vector<instrument::Kind> kinds) { _kinds = std::move(kinds); }

    // Shows the top-level window and runs the event loop until it is closed.
    int mainloop();
    // Runs fn once from the event loop after ms milliseconds.
    void after(int ms, std::function<void()> fn);

    // The last file a capture really saved (a failed save leaves it); empty before that.
    const std::filesystem::path& savedFile() const { return _save_path; }
    // Where screenshots go from now on.
    void setSaveDir(const QString& save_dir) { _save_dir = save_dir; }
    // The instruments the last search found, to choose from; null before the first.
    QMenu* foundMenu() const { return _found_menu; }

private:
    void _update_usb_dev_options();
    // The endpoint the address and port fields name; nullopt (and the info line says
    // which field is wrong) when they name none.
    std::optional<link::net::TcpEndpoint> _check_tcp_ip_port();

    void _onLinkTypeChanged();
    void _onUsbDeviceChanged();
    void _onUsbRefreashClicked();
    void _onTcpIPChanged();
    void _onTcpPortChanged();
    void _onTcpSearchClicked();
    void _onInvertStateChanged();
    void _onCopytoClipBoardStateChanged();
    void _onCustomFileNameStateChanged();
    void _onPngStateChanged();
    void _onInitBtnClicked();
    void _onCaptureBtnClicked();
    void _onViewBtnClicked();

    std::filesystem::path _save_path;
    // Where screenshots go.
    QString _save_dir;
    // What a capture asks the screen with: "ScreenQuery" of serial.ini, read at the restore;
    // nullopt: as the instrument's kind says.
    std::optional<std::string> _screen_query;
    std::vector<instrument::Kind> _kinds = instrument::builtInKinds();
    QPointer<QMenu> _found_menu;
    // The entry last chosen from it: initialise opens the link that found its identity
    // while the fields still show what the choice typed.
    struct FoundChoice {
        QString ip;
        QString port;
        link::Resource resource;
    };
    std::optional<FoundChoice> _found_choice;

    void _init_widget();
    void _set_widget_bind_var();
    void _set_bind_event();
    void _set_widget_callback();
    void _serial();

    // Writes one key (settingskeys.h) and calls the save callback.
    template <typename V, typename W>
    void _store(const settings::Key<V, W>& key, const std::type_identity_t<W>& value)
    {
        settings::write(*_param_dict, key, value);
        _serial_back();
    }
    void _showTcpControls(bool tcp);
    // Fills the fields as a person typing (or pasting) would: checked, stored.
    static void _type(QLineEdit* field, const QString& text);

    link::net::SocketWaits _tcp_waits;
    std::shared_ptr<link::usb::Backend> _usb_bus;
    MemorySettings _own_settings;
    SettingsMap* _param_dict;
    std::function<void()> _serial_back;
    LinkWork _link_work;
    // The instruments of the last device list update, in the list's order.
    std::vector<link::Link> _usb_found;
    // The instrument as the user chose it at the last initialise, for the console's failure lines.
    std::string _link_name;
    // The captures of the link that initialise opened last (none before); used only by link work.
    std::optional<capture::Session> _session;
};

} // namespace vorn::gui
