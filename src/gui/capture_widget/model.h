#pragma once
// The window's state: ten observable variables, the eighteen named events they and the
// controls raise (their names: events.h), and the one SCPI client of the window.

#include "core/link/connection.h"
#include "gui/evtmgr.h"
#include "gui/utils/variables.h"

namespace vorn::gui {

class Model : public EvtMgrBase {
public:
    // The variables belong to the top-level window: construct the View first.
    Model();

    TextVar _link_type;
    TextVar _usb_dev;
    TextVar _tcp_ip;
    TextVar _tcp_port;
    TextVar _show_info;
    BoolVar _invert_state;
    BoolVar _copy_to_cb_state;
    BoolVar _custom_filename_state;
    BoolVar _png_state;
    TextVar _filename;

    link::Scpiclient scpiclient;

private:
    void _init_variables();
    void _init_bind_events();
    void _init_callback();
};

} // namespace vorn::gui
