#include "model.h"

#include "core/diag.h"

#include <array>

namespace vorn::gui {
namespace {

const std::array<const char*, 16> kEvents = {
    "/onLinkTypeChanged",
    "/onUsbDeviceChanged",
    "/onUsbRefreshClicked",
    "/onTcpIPChanged",
    "/onTcpPortChanged",
    "/onTcpIPInputValidate",
    "/onTcpPortInputValidate",
    "/onShowInfoChanged",
    "/onInvertStateChanged",
    "/onCopytoClipBoardStateChanged",
    "/onCustomFileNameStateChanged",
    "/onFilenameChanged",
    "/onFilenameInputValidate",
    "/onInitBtnClicked",
    "/onCaptureBtnClicked",
    "/onViewBtnClicked",
};

} // namespace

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
    _tcp_port.set(QString::number(5025));
    _show_info.set(QStringLiteral("请正确配置然后点击初始化按钮"));
}

void Model::_init_bind_events()
{
    for (const char* name : kEvents)
        register_bind_event(QString::fromLatin1(name));
}

void Model::_init_callback()
{
    // The handler is looked up at each write, so one installed later takes effect.
    const auto notify = [this](const char* event) {
        return [this, event] { get_bind_func(QString::fromLatin1(event))({}); };
    };
    _link_type.addListener(notify("/onLinkTypeChanged"));
    _usb_dev.addListener(notify("/onUsbDeviceChanged"));
    _tcp_ip.addListener(notify("/onTcpIPChanged"));
    _tcp_port.addListener(notify("/onTcpPortChanged"));
    _show_info.addListener(notify("/onShowInfoChanged"));
    _invert_state.addListener(notify("/onInvertStateChanged"));
    _copy_to_cb_state.addListener(notify("/onCopytoClipBoardStateChanged"));
    _custom_filename_state.addListener(notify("/onCustomFileNameStateChanged"));
    _filename.addListener(notify("/onFilenameChanged"));
}

} // namespace vorn::gui
