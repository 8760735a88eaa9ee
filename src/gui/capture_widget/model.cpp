#include "model.h"

#include "core/diag.h"
#include "core/instrument/instrument.h"
#include "gui/capture_widget/events.h"

#include <QCoreApplication>

namespace vorn::gui {

Model::Model()
{
    diag::say("init Model layer");
    _init_variables();
    _init_bind_events();
    _init_callback();
}

void Model::_init_variables()
{
    // Written before the notifications exist, so these raise no event.
    _tcp_port.set(QString::number(instrument::kDefaultTcpPort));
    _show_info.set(QCoreApplication::translate("vorn::gui::Model", "请正确配置然后点击初始化按钮"));
}

void Model::_init_bind_events()
{
    for (const QLatin1String name : events::kAll)
        register_bind_event(name);
}

void Model::_init_callback()
{
    // The handler is looked up at each write, so one installed later takes effect.
    const auto notify = [this](QLatin1String event) { return [this, event] { get_bind_func(event)({}); }; };
    _link_type.addListener(notify(events::kOnLinkTypeChanged));
    _usb_dev.addListener(notify(events::kOnUsbDeviceChanged));
    _tcp_ip.addListener(notify(events::kOnTcpIPChanged));
    _tcp_port.addListener(notify(events::kOnTcpPortChanged));
    _show_info.addListener(notify(events::kOnShowInfoChanged));
    _invert_state.addListener(notify(events::kOnInvertStateChanged));
    _copy_to_cb_state.addListener(notify(events::kOnCopytoClipBoardStateChanged));
    _custom_filename_state.addListener(notify(events::kOnCustomFileNameStateChanged));
    _png_state.addListener(notify(events::kOnPngStateChanged));
    _filename.addListener(notify(events::kOnFilenameChanged));
}

} // namespace vorn::gui
