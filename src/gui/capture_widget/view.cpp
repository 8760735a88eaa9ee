#include "gui/capture_widget/view.h"

#include "core/diag.h"
#include "resource/res.h"
#include "resource/rescore.h"
#include "vorn/version.h"

#include <QBuffer>
#include <QIcon>
#include <QImageReader>

#include <variant>

namespace vorn::gui {

namespace {

constexpr int kWidth = 570;
constexpr int kHeight = 320;

const QString kLayout = QStringLiteral("LAYOUT.TFrame");
const QString kLinkCombobox = QStringLiteral("LINK_AREA.TCombobox");
const QString kToolsArea = QStringLiteral("TOOLS_AREA.TFrame");
const QString kInfoArea = QStringLiteral("INFO_AREA.TFrame");
const QString kInfoLabel = QStringLiteral("INFO_AREA.TLabel");
const QString kOptCheck = QStringLiteral("OPT_AREA.TCheckbutton");
const QString kInitButton = QStringLiteral("Init.TButton");
const QString kViewButton = QStringLiteral("View.TButton");
const QString kCaptureButton = QStringLiteral("Capture.TButton");
const QString kWhite = QStringLiteral("White.TFrame");
const QString kGrey = QStringLiteral("Grey.TFrame");

const QString kNotice = QStringLiteral("© 2026 VORN Instruments. All rights reserved.");

// Gives the group's widget its style and packs the group.
template <typename W>
void stylePacked(WidgetWrapper<W>& group, const QString& style, const PackOptions& where)
{
    group.setOption(QStringLiteral("style"), style);
    group.pack(where);
}

} // namespace

QWidget* View::masterFor(QWidget* master) { return master ? master : new QWidget; }

View::View(QWidget* master, bool debug) : Frame(masterFor(master), QSize(kWidth, kHeight)), master_(parentWidget())
{
    if (!master) {
        ownedMaster_ = master_;
        // Emitted before the master deletes its children, this View among them.
        connect(
            master_, &QObject::destroyed, this, [this] { masterDying_ = true; }, Qt::DirectConnection);
    }
    packerOf(this)->setPadding(0, 0);

    if (debug) {
        style_registry.configure(kWhite, {QColor(Qt::black), QColor(Qt::white), {}, {}});
        style_registry.configure(kGrey, {QColor(Qt::black), tkColor(QStringLiteral("grey")), {}, {}});
    }

    // Into the process-wide store, which every later lookup reads.
    resource::ResMgr::loadFromDict(resource::tktr_res_pack::getRes());

    _init_ttkstyle();
    diag::line("init View layer");
    _init_layout();

    // The window takes its size from the View; left to itself Qt would cap a new window
    // at two thirds of the screen.
    if (ownedMaster_)
        master_->resize(master_->sizeHint());
}

View::~View()
{
    if (ownedMaster_ && !masterDying_) {
        QWidget* m = ownedMaster_;
        setParent(nullptr);
        delete m;
    }
}

QImage View::_image(const QString& key, bool largest) const
{
    const auto value = resource::ResMgr::get(key);
    const QByteArray* bytes = value ? std::get_if<QByteArray>(&*value) : nullptr;
    if (!bytes)
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage best = reader.read();
    // An icon file holds several sizes; the largest is wanted.
    while (largest && reader.jumpToNextImage()) {
        const QImage next = reader.read();
        if (next.width() * next.height() > best.width() * best.height())
            best = next;
    }
    return best.convertToFormat(QImage::Format_RGBA8888);
}

void View::_init_ttkstyle()
{
    icon = QPixmap::fromImage(_image(QStringLiteral("images/logo/ico/logo"), true));
    // This window only, not the application's default icon.
    window()->setWindowIcon(QIcon(icon));

    style_registry.configure(kLayout, {{}, QColor(0xf0, 0xf0, 0xf0), {}, {}});
    style_registry.configure(kLinkCombobox, {QColor(Qt::black), QColor(Qt::white), 1, {}});
    style_registry.configure(kToolsArea, {QColor(Qt::black), QColor(Qt::white), 1, QStringLiteral("solid")});
    style_registry.configure(kInfoArea, {QColor(Qt::black), QColor(Qt::white), 1, QStringLiteral("solid")});
    style_registry.configure(kInfoLabel, {QColor(Qt::black), QColor(Qt::white), {}, {}});

    style_registry.map(kLinkCombobox, QStringLiteral("background"), {{QStringLiteral("readonly"), QColor(Qt::red)}});
    // First match wins: ticked and pressed shows red.
    style_registry.map(
        kOptCheck, QStringLiteral("indicatorcolor"),
        {{QStringLiteral("selected"), QColor(Qt::red)}, {QStringLiteral("pressed"), QColor(0xff, 0xc0, 0xcb)}});

    style_registry.layoutWithoutFocus(kOptCheck);
    style_registry.layoutWithoutFocus(kInitButton);
    style_registry.layoutWithoutFocus(kViewButton);
    style_registry.layoutWithoutFocus(kCaptureButton);
}

void View::_init_layout()
{
    diag::line("init layout");
    _layout = this;
    AppStyleRegistry::apply(this, kLayout);
    grid(this, {});
    packerOf(this)->setPropagate(false);

    _init_link_layout();
    _init_info_panel_layout();
    _init_option_layout();
    _init_filename_layout();
    _init_tool_layout();
    init_bottom_bar_layout();
}

Frame* View::_row(QSize size, int padX, int padY, const QString& styleName, const PackOptions& options, bool propagate)
{
    auto* row = new Frame(this, size);
    Packer* packer = packerOf(row);
    packer->setPadding(padX, padY);
    packer->setPropagate(propagate);
    if (!styleName.isEmpty())
        AppStyleRegistry::apply(row, styleName);
    pack(row, options);
    return row;
}

void View::_init_link_layout()
{
    _link_layout = _row({kWidth, 26}, 15, 0, kGrey, {Side::Top, Anchor::NW, 0, 20}, false);

    _link_type_cb = make_combobox(tr("连接类型:"), _link_layout, 14);
    _link_type_cb.setOption(QStringLiteral("state"), QStringLiteral("readonly"));
    _link_type_cb.pack({Side::Left, Anchor::W});

    _dev_list_cb = make_combobox(tr("设备列表:"), _link_layout, 28);
    _dev_list_cb.setOption(QStringLiteral("state"), QStringLiteral("disabled"));
    _dev_list_cb.pack({Side::Left, Anchor::W, Pad(30, 10)});
    _dev_list_cb.visible(false);

    _dev_refresh_btn = make_imgbtn(_link_layout, 24, 24);
    QList<QImage> images;
    for (const char* state : {"n", "o", "p", "d"})
        images.append(_image(QStringLiteral("images/button/refresh_") + QLatin1String(state)));
    _dev_refresh_btn->setImage(images);
    // The same picture as the bus scan's, inside the field, so that the row keeps its width.
    QIcon searchIcon(QPixmap::fromImage(images[0]));
    searchIcon.addPixmap(QPixmap::fromImage(images[1]), QIcon::Active);
    searchIcon.addPixmap(QPixmap::fromImage(images[3]), QIcon::Disabled);
    _dev_refresh_btn.pack({Side::Left, Anchor::W});
    _dev_refresh_btn.visible(false);

    _ip_edit = make_edit(QStringLiteral("IP:"), _link_layout, 16);
    _ip_edit.pack({Side::Left, Anchor::W, Pad(30, 35)});
    _search_action = _ip_edit->addAction(searchIcon, QLineEdit::TrailingPosition);
    _search_action->setToolTip(tr("搜索网络上的仪器"));
    _ip_edit.visible(false);

    _port_edit = make_edit(tr("端口号:"), _link_layout, 12);
    _port_edit.pack({Side::Left, Anchor::W});
    _port_edit.visible(false);
}

void View::_init_info_panel_layout()
{
    _info_panel_layout = _row({540, 60}, 0, 0, kInfoArea, {Side::Top, Anchor::NW, 15}, false);

    _info_label = make_label(_info_panel_layout, 530);
    stylePacked(_info_label, kInfoLabel, {Side::Left, Anchor::NW, 10, 10});
    _info_label.setOption(QStringLiteral("text"), QStringLiteral("view测试"));
}

void View::_init_option_layout()
{
    _option_layout = _row({kWidth, 24}, 15, 0, kGrey, {Side::Top, Anchor::NW, 0, 17}, false);

    _invert_check = make_checkbox(tr(" 图片反色"), _option_layout);
    stylePacked(_invert_check, kOptCheck, {Side::Left, Anchor::W});

    _copy_to_clipboard_check = make_checkbox(tr(" 保存至剪贴板"), _option_layout);
    stylePacked(_copy_to_clipboard_check, kOptCheck, {Side::Left, Anchor::W, 40});

    _custom_filename_check = make_checkbox(tr(" 自定义文件名"), _option_layout);
    stylePacked(_custom_filename_check, kOptCheck, {Side::Left, Anchor::W});

    _png_check = make_checkbox(tr(" 保存为PNG"), _option_layout);
    stylePacked(_png_check, kOptCheck, {Side::Left, Anchor::W, Pad(40, 0)});
}

void View::_init_filename_layout()
{
    _filename_layout = _row({kWidth, 26}, 15, 0, kGrey, {Side::Top, Anchor::NW}, false);

    _filename_edit = make_edit(tr("文件名称:"), _filename_layout, 67);
    _filename_edit.pack({Side::Left, Anchor::W});
    _filename_edit.setOption(QStringLiteral("state"), QStringLiteral("disabled"));
}

void View::_init_tool_layout()
{
    _tool_layout = _row({kWidth, 60}, 15, 0, kToolsArea, {Side::Top, Anchor::NW, 0, Pad(20, 0)}, false);

    // Initialise at the left edge, capture at the right, view just right of initialise.
    _init_btn = make_button(tr("初始化"), _tool_layout);
    stylePacked(_init_btn, kInitButton, {Side::Left, Anchor::W});

    _capture_btn = make_button(tr("截屏"), _tool_layout);
    stylePacked(_capture_btn, kCaptureButton, {Side::Right, Anchor::W});

    _view_btn = make_button(tr("查看截屏"), _tool_layout);
    stylePacked(_view_btn, kViewButton, {Side::Left, Anchor::W, 10});
}

void View::init_bottom_bar_layout()
{
    bottom_bar_layout = _row({kWidth, 30}, 15, 0, QString(), {Side::Top, Anchor::Center, 0, Pad(5, 5)}, true);

    copy_right = make_label(bottom_bar_layout, 300);
    copy_right.setOption(QStringLiteral("text"), kNotice);
    copy_right.pack({Side::Left, Anchor::W});

    info_split = make_label(bottom_bar_layout, 2);
    info_split.setOption(QStringLiteral("text"), QStringLiteral("|"));
    info_split.pack({Side::Left, Anchor::W, Pad(10, 10)});

    version = make_label(bottom_bar_layout, 100);
    version.setOption(QStringLiteral("text"), tr("版本号: V%1").arg(QLatin1StringView(kVersion)));
    version.pack({Side::Left, Anchor::W});
}

} // namespace vorn::gui
