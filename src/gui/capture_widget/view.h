#pragma once
// The capture window's layout and styles: the icon, the named styles, five rows of
// controls and the bottom bar, 570 x 320 pixels. It only creates, styles and places
// widgets; binding and events belong to the ViewModel that derives from it.
//
// Ownership: the widgets belong to the View through Qt's parent tree. When constructed
// without a master, the View creates a top-level QWidget as its master, puts itself in
// it (grid row 0, column 0) and owns it: ~View takes itself out and deletes that master.
// Deleting the created master directly deletes the View with it (so never do that to a
// View that lives on the stack). A master passed in belongs to the caller.

#include "gui/utils/frame.h"
#include "gui/utils/makewidget.h"
#include "gui/utils/styles.h"

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>

namespace vorn::gui {

class View : public Frame {
    Q_OBJECT
public:
    // debug: defines the debug styles, so the link, option and file-name rows show grey.
    explicit View(QWidget* master = nullptr, bool debug = true);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The widget holding the View: the top-level window when the View made it.
    QWidget* master() const { return master_; }

    AppStyleRegistry style_registry; // shared by the whole process
    QPixmap icon;                    // the window icon, 256 x 256

    QFrame* _layout = nullptr; // the View itself, container of the rows
    Frame* _link_layout = nullptr;
    Frame* _info_panel_layout = nullptr; // the panel that holds the info line
    Frame* _option_layout = nullptr;
    Frame* _filename_layout = nullptr;
    Frame* _tool_layout = nullptr;
    Frame* bottom_bar_layout = nullptr; // notice and version under the tool row

    WidgetWrapper<QComboBox> _link_type_cb;
    WidgetWrapper<QComboBox> _dev_list_cb;
    WidgetWrapper<ImageButton> _dev_refresh_btn;
    WidgetWrapper<QLineEdit> _ip_edit;
    WidgetWrapper<QLineEdit> _port_edit;
    QAction* _search_action = nullptr; // at the IP field's right end: search the network
    WidgetWrapper<QLabel> _info_label;
    WidgetWrapper<QCheckBox> _invert_check;
    WidgetWrapper<QCheckBox> _copy_to_clipboard_check;
    WidgetWrapper<QCheckBox> _custom_filename_check;
    WidgetWrapper<QCheckBox> _png_check;
    WidgetWrapper<QLineEdit> _filename_edit;
    WidgetWrapper<QPushButton> _init_btn;
    WidgetWrapper<QPushButton> _capture_btn;
    WidgetWrapper<QPushButton> _view_btn;
    WidgetWrapper<QLabel> copy_right;
    WidgetWrapper<QLabel> info_split;
    WidgetWrapper<QLabel> version;

private:
    static QWidget* masterFor(QWidget* master);

    // The images of the built-in resource pack. A missing or undecodable image is a
    // fault of the build; it comes back null.
    QImage _image(const QString& key, bool largest = false) const;

    void _init_ttkstyle();
    void _init_layout();
    Frame* _row(QSize size, int padX, int padY, const QString& styleName, const PackOptions& options, bool propagate);
    void _init_link_layout();
    void _init_info_panel_layout();
    void _init_option_layout();
    void _init_filename_layout();
    void _init_tool_layout();
    void init_bottom_bar_layout();

    QWidget* master_;
    QPointer<QWidget> ownedMaster_;
    bool masterDying_ = false;
};

} // namespace vorn::gui
