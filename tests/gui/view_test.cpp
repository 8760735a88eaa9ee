#include "gui/capture_widget/view.h"

#include "guitestutil.h"
#include "resource/res.h"
#include "resource/rescore.h"
#include "support/diagcapture.h"

#include "support/style_table.h"
#include <QBuffer>
#include <QGridLayout>
#include <QImageReader>
#include <QPointer>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <variant>

using namespace vorn::gui;
using namespace vorn::test;

namespace {

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { vorn::gui::forgetEveryStyle(); }
    void TearDown() override { vorn::gui::forgetEveryStyle(); }

    // With debug on, the rows are painted grey, so tests that look at the real colours pass false.
    // The window is settled first because Qt applies layouts late, and geometry read straight
    // after construction may not be final.
    std::unique_ptr<View> build(bool debug = true)
    {
        auto v = std::make_unique<View>(nullptr, debug);
        settle(v->master());
        return v;
    }
};

// Converting to RGBA8888 gives both sides of a comparison the same pixel format, so that QImage
// equality is decided by the pixels. The resource must hold a QByteArray, since std::get throws
// for another alternative.
QImage resourceImage(const char* key)
{
    const auto value = vorn::resource::ResMgr::get(QString::fromLatin1(key));
    const QByteArray bytes = std::get<QByteArray>(*value);
    return QImage::fromData(bytes).convertToFormat(QImage::Format_RGBA8888);
}

// Widgets sit in nested frames, and their own geometry() is relative to the parent. Mapping to the
// View lets rows and labels be compared against the same window numbers.
QRect in(const QWidget* w, const View& v) { return rectIn(w, &v); }

// Pixel of the whole window, in window coordinates.
QRgb windowPixel(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xffffffu; }

// Each channel must be below 0x60, so a border passes in any dark shade, while the debug grey
// 0xbebebe, the background 0xf0f0f0 and white do not.
bool dark(QRgb c) { return qRed(c) < 0x60 && qGreen(c) < 0x60 && qBlue(c) < 0x60; }

} // namespace

TEST_F(ViewTest, PrintsItsTwoLinesInOrder)
{
    // Capturing has to start before the View is constructed, because the constructor prints both
    // lines.
    DiagCapture diag;
    View v(nullptr, true);
    const auto& l = diag.lines();
    const auto layer = std::find(l.begin(), l.end(), "init View layer");
    const auto layout = std::find(l.begin(), l.end(), "init layout");
    // Both lines must be found before their order is compared: a missing "init layout" would give
    // end(), and the comparison below would then pass.
    ASSERT_NE(layer, l.end());
    ASSERT_NE(layout, l.end());
    EXPECT_LT(layer, layout);
}

TEST_F(ViewTest, MakesItsTopLevelWindowAndSitsInItsGrid)
{
    auto v = build();
    QWidget* m = v->master();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->isWindow());
    EXPECT_EQ(v->parentWidget(), m);
    // The View is its own layout frame, so the rows are positioned directly inside it.
    EXPECT_EQ(v->_layout, v.get());
    auto* g = qobject_cast<QGridLayout*>(m->layout());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->itemAtPosition(0, 0)->widget(), v.get());
    EXPECT_EQ(v->size(), QSize(570, 320));
    // Window and View have the same size, so the grid between them adds no margin.
    EXPECT_EQ(m->size(), QSize(570, 320));
    EXPECT_EQ(v->icon.size(), QSize(256, 256));
    EXPECT_TRUE(m->windowIcon().availableSizes().contains(QSize(256, 256)));
}

TEST_F(ViewTest, AGivenMasterStaysTheCallers)
{
    // A QPointer becomes null when its widget is deleted, which is how the check after the inner
    // scope can tell whether the View took the master with it.
    QPointer<QWidget> holder = new QWidget;
    // This size is far from the View's own 570 by 320, so a View that resized its master would be
    // noticed.
    holder->resize(100, 50);
    {
        View v(holder, false);
        EXPECT_EQ(v.master(), holder.data());
        EXPECT_EQ(v.parentWidget(), holder.data());
        EXPECT_EQ(holder->size(), QSize(100, 50)) << "the caller sizes its own widget";
    }
    ASSERT_TRUE(holder) << "the View deleted a master it does not own";
    EXPECT_EQ(holder->size(), QSize(100, 50));
    // The holder has no parent, so the test itself has to delete it.
    delete holder.data();
}

TEST_F(ViewTest, RowsHaveTheirSizesAndPlaces)
{
    auto v = build();
    // Traced from the top: a gap of 20, the link row to 46, a gap of 20, the info panel from 66 to
    // 126, a gap of 17, the options from 143 to 167, a gap of 17, the file name from 184 to 210, a
    // gap of 20, and the tools from 230 to 290. Changing one height or gap moves all the rows
    // below it.
    EXPECT_EQ(in(v->_link_layout, *v), QRect(0, 20, 570, 26));
    EXPECT_EQ(in(v->_info_panel_layout, *v), QRect(15, 66, 540, 60));
    EXPECT_EQ(in(v->_option_layout, *v), QRect(0, 20 + 26 + 20 + 60 + 17, 570, 24));
    EXPECT_EQ(in(v->_filename_layout, *v), QRect(0, 184, 570, 26));
    EXPECT_EQ(in(v->_tool_layout, *v), QRect(0, 230, 570, 60));

    // The bottom bar: as wide as its labels plus 15 on each side, centred.
    const int labels =
        v->copy_right.group()->width() + 10 + v->info_split.group()->width() + 10 + v->version.group()->width();
    const QRect bar = in(v->bottom_bar_layout, *v);
    EXPECT_EQ(bar.width(), labels + 2 * 15);
    // Integer division rounds down, so with an odd remainder the spare pixel falls on the right of
    // the bar.
    EXPECT_EQ(bar.x(), (570 - bar.width()) / 2);
    EXPECT_EQ(bar.y(), 290 + 5);
    EXPECT_EQ(in(v->copy_right.group(), *v).x(), bar.x() + 15);
}

TEST_F(ViewTest, ToolRowButtons)
{
    auto v = build();
    const QRect init = v->_init_btn.group()->geometry();
    const QRect view = v->_view_btn.group()->geometry();
    const QRect capture = v->_capture_btn.group()->geometry();
    EXPECT_EQ(init.x(), 15);
    EXPECT_EQ(view.x(), init.x() + init.width() + 10);
    // The first two buttons run from the left with 10 between them, while this one is held to the
    // right edge. Its right side is therefore the fixed number, and its x depends on its width.
    EXPECT_EQ(capture.x() + capture.width(), 570 - 15);
    // Each group is centred in the row's height of 60; a group 30 high would sit at y 15.
    for (const QRect& r : {init, view, capture})
        EXPECT_EQ(r.y(), (60 - r.height()) / 2);
    EXPECT_EQ(v->_init_btn->text(), QStringLiteral("初始化"));
    EXPECT_EQ(v->_view_btn->text(), QStringLiteral("查看截屏"));
    EXPECT_EQ(v->_capture_btn->text(), QStringLiteral("截屏"));
    EXPECT_EQ(AppStyleRegistry::styleOf(v->_init_btn.widget()), QStringLiteral("Init.TButton"));
    EXPECT_EQ(AppStyleRegistry::styleOf(v->_view_btn.widget()), QStringLiteral("View.TButton"));
    EXPECT_EQ(AppStyleRegistry::styleOf(v->_capture_btn.widget()), QStringLiteral("Capture.TButton"));
}

TEST_F(ViewTest, LinkRowShowsOnlyTheLinkTypeAndRemembersTheRest)
{
    auto v = build();
    // isHidden() tells whether the group itself was hidden. isVisible() would also be false for a
    // shown group inside a window that is not on screen.
    EXPECT_FALSE(v->_link_type_cb.group()->isHidden());
    EXPECT_EQ(in(v->_link_type_cb.group(), *v).x(), 15);
    for (QFrame* g : {v->_dev_list_cb.group(), v->_dev_refresh_btn.group(), v->_ip_edit.group(), v->_port_edit.group()})
        EXPECT_TRUE(g->isHidden());
    // A hidden group keeps its pack options, so showing it later puts it back with the same
    // padding. Pad(30, 10) means 30 before the group and 10 after it.
    EXPECT_EQ(v->_dev_list_cb.packKwargs(), PackOptions(Side::Left, Anchor::W, Pad(30, 10)));
    EXPECT_EQ(v->_dev_refresh_btn.packKwargs(), PackOptions(Side::Left, Anchor::W));
    EXPECT_EQ(v->_ip_edit.packKwargs(), PackOptions(Side::Left, Anchor::W, Pad(30, 35)));
    EXPECT_EQ(v->_port_edit.packKwargs(), PackOptions(Side::Left, Anchor::W));

    EXPECT_TRUE(v->_link_type_cb->isEnabled());
    EXPECT_FALSE(v->_link_type_cb->isEditable());
    // The View leaves the list empty; the ViewModel puts in the two link types.
    EXPECT_EQ(v->_link_type_cb->count(), 0);
    EXPECT_FALSE(v->_dev_list_cb->isEnabled());
    EXPECT_FALSE(v->_filename_edit->isEnabled());
    // The element type is spelled out because the pointers have different widget types, from which
    // no common list type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{
             v->_ip_edit.widget(), v->_port_edit.widget(), v->_invert_check.widget(),
             v->_copy_to_clipboard_check.widget(), v->_custom_filename_check.widget(), v->_init_btn.widget(),
             v->_capture_btn.widget(), v->_view_btn.widget(), v->_dev_refresh_btn.widget()})
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
}

TEST_F(ViewTest, LinkRowKeepsItsHeightAsGroupsComeAndGo)
{
    auto v = build();
    v->_dev_list_cb.visible(true);
    v->_dev_refresh_btn.visible(true);
    settle(v->master());
    // The row must stay 26 high whichever groups are packed, or every row below would jump when
    // the link type changes.
    EXPECT_EQ(in(v->_link_layout, *v), QRect(0, 20, 570, 26));
    const QRect type = v->_link_type_cb.group()->geometry();
    const QRect list = v->_dev_list_cb.group()->geometry();
    const QRect refresh = v->_dev_refresh_btn.group()->geometry();
    EXPECT_EQ(list.x(), type.x() + type.width() + 30);
    EXPECT_EQ(refresh.x(), list.x() + list.width() + 10);
    EXPECT_EQ(refresh.size(), QSize(24, 24));
    // A button 24 high centred in the row of 26 leaves one pixel above it.
    EXPECT_EQ(refresh.y(), 1);

    // Now the other pair is shown in the same row. The address group must start where the device
    // list did, which shows that hidden groups take no room.
    v->_dev_list_cb.visible(false);
    v->_dev_refresh_btn.visible(false);
    v->_ip_edit.visible(true);
    v->_port_edit.visible(true);
    settle(v->master());
    EXPECT_EQ(in(v->_link_layout, *v), QRect(0, 20, 570, 26));
    const QRect ip = v->_ip_edit.group()->geometry();
    EXPECT_EQ(ip.x(), type.x() + type.width() + 30);
    EXPECT_EQ(v->_port_edit.group()->x(), ip.x() + ip.width() + 35);
    EXPECT_EQ(in(v->_info_panel_layout, *v).y(), 66); // nothing below moved
}

TEST_F(ViewTest, WidgetsCarryTheirTextsAndStyles)
{
    auto v = build();
    // Relies on each group having a QGridLayout with its caption QLabel in cell (0, 0); the casts
    // give null if a group is built differently.
    auto caption = [](QFrame* group) {
        auto* g = qobject_cast<QGridLayout*>(group->layout());
        return qobject_cast<QLabel*>(g->itemAtPosition(0, 0)->widget())->text();
    };
    EXPECT_EQ(caption(v->_link_type_cb.group()), QStringLiteral("连接类型:"));
    EXPECT_EQ(caption(v->_dev_list_cb.group()), QStringLiteral("设备列表:"));
    EXPECT_EQ(caption(v->_ip_edit.group()), QStringLiteral("IP:"));
    EXPECT_EQ(caption(v->_port_edit.group()), QStringLiteral("端口号:"));
    EXPECT_EQ(caption(v->_filename_edit.group()), QStringLiteral("文件名称:"));
    EXPECT_EQ(v->_invert_check->text(), QStringLiteral(" 图片反色"));
    EXPECT_EQ(v->_copy_to_clipboard_check->text(), QStringLiteral(" 保存至剪贴板"));
    EXPECT_EQ(v->_custom_filename_check->text(), QStringLiteral(" 自定义文件名"));
    EXPECT_EQ(v->_info_label->text(), QStringLiteral("view测试"));
    EXPECT_EQ(AppStyleRegistry::styleOf(v->_info_label.widget()), QStringLiteral("INFO_AREA.TLabel"));
    // The static_cast is unchecked and holds only as long as the info label is created as a
    // WrapLabel.
    EXPECT_EQ(static_cast<WrapLabel*>(v->_info_label.widget())->wrapLength(), 530);
    EXPECT_EQ(v->info_split->text(), QStringLiteral("|"));
    EXPECT_EQ(v->version->text(), QStringLiteral("版本号: V1.0.1"));
    EXPECT_FALSE(v->copy_right->text().isEmpty());
    EXPECT_EQ(static_cast<WrapLabel*>(v->copy_right.widget())->wrapLength(), 300);
    EXPECT_EQ(AppStyleRegistry::styleOf(v->_invert_check.widget()), QStringLiteral("OPT_AREA.TCheckbutton"));
    EXPECT_EQ(AppStyleRegistry::styleOf(v->_tool_layout), QStringLiteral("TOOLS_AREA.TFrame"));
    EXPECT_EQ(AppStyleRegistry::styleOf(v->_info_panel_layout), QStringLiteral("INFO_AREA.TFrame"));
    EXPECT_EQ(AppStyleRegistry::styleOf(v->_link_layout), QStringLiteral("Grey.TFrame"));
    EXPECT_TRUE(AppStyleRegistry::styleOf(v->bottom_bar_layout).isEmpty());
    // The combo box style is registered with a white background, yet the link type box is not
    // assigned to it. Both facts are checked, since registering a style and giving it to a widget
    // are separate steps.
    EXPECT_EQ(v->style_registry.lookup(QStringLiteral("LINK_AREA.TCombobox")).options.background, QColor(Qt::white));
    EXPECT_TRUE(AppStyleRegistry::styleOf(v->_link_type_cb.widget()).isEmpty());
}

TEST_F(ViewTest, RefreshButtonHasTheFourResourceImages)
{
    auto v = build();
    ImageButton* b = v->_dev_refresh_btn.widget();
    EXPECT_EQ(b->nominalSize(), QSize(24, 24));
    // The order must match ImageButton::State, because the loop casts the index to that type.
    const char* keys[4] = {"images/button/refresh_n", "images/button/refresh_o", "images/button/refresh_p",
                           "images/button/refresh_d"};
    for (int s = 0; s < 4; ++s) {
        const QImage want = resourceImage(keys[s]);
        EXPECT_EQ(want.size(), QSize(24, 24));
        EXPECT_EQ(b->rawImage(ImageButton::State(s)), want) << keys[s];
        // At the nominal size of 24 by 24 the displayed picture has to equal the resource pixel
        // for pixel, just as the raw one does.
        EXPECT_EQ(b->displayImage(ImageButton::State(s)).toImage().convertToFormat(QImage::Format_RGBA8888), want);
    }
}

TEST_F(ViewTest, DebugRowsAreGreyAndPlainWithoutDebug)
{
    const QRgb grey = 0xbebebe, background = 0xf0f0f0;
    {
        auto v = build(true);
        const QImage img = v->master()->grab().toImage();
        EXPECT_EQ(windowPixel(img, 565, 33), grey);  // link row, right of its groups
        EXPECT_EQ(windowPixel(img, 565, 150), grey); // option row
        EXPECT_EQ(windowPixel(img, 565, 195), grey); // file-name row
        EXPECT_EQ(windowPixel(img, 5, 5), background);
    }
    vorn::gui::forgetEveryStyle();
    {
        auto v = build(false);
        EXPECT_FALSE(v->style_registry.lookup(QStringLiteral("Grey.TFrame")).options.background);
        const QImage img = v->master()->grab().toImage();
        EXPECT_EQ(windowPixel(img, 565, 33), background);
        EXPECT_EQ(windowPixel(img, 565, 150), background);
        EXPECT_EQ(windowPixel(img, 565, 195), background);
    }
}

TEST_F(ViewTest, LookOfPanelsAndWindow)
{
    auto v = build(false);
    const QImage img = v->master()->grab().toImage();
    EXPECT_EQ(windowPixel(img, 5, 5), 0xf0f0f0u);
    EXPECT_EQ(windowPixel(img, 300, 318), 0xf0f0f0u);
    // Info panel: x 15..554, y 66..125, a dark 1-pixel border round white.
    EXPECT_TRUE(dark(windowPixel(img, 15, 100)));
    // The last column is 15 + 540 - 1 = 554, and the last row used below is 66 + 60 - 1 = 125.
    EXPECT_TRUE(dark(windowPixel(img, 554, 100)));
    EXPECT_TRUE(dark(windowPixel(img, 300, 66)));
    EXPECT_TRUE(dark(windowPixel(img, 300, 125)));
    // Columns 14, 15 and 16 are outside, border and inside, so together these probes show that the
    // border is exactly one pixel wide.
    EXPECT_EQ(windowPixel(img, 16, 100), 0xffffffu);
    EXPECT_EQ(windowPixel(img, 500, 120), 0xffffffu);
    EXPECT_EQ(windowPixel(img, 14, 100), 0xf0f0f0u);
    // The info line merges into the panel: white behind its text.
    const QRect label = in(v->_info_label.widget(), *v);
    // QRect::right() is x + width - 1, so this is the label's own top right pixel, in a corner
    // away from the glyphs.
    EXPECT_EQ(windowPixel(img, label.right(), label.top()), 0xffffffu);
    // Tool panel: y 230..289, full width.
    EXPECT_TRUE(dark(windowPixel(img, 0, 260)));
    // The panel is 570 wide from x 0, so its right border is in column 569.
    EXPECT_TRUE(dark(windowPixel(img, 569, 260)));
    EXPECT_TRUE(dark(windowPixel(img, 300, 230)));
    EXPECT_TRUE(dark(windowPixel(img, 300, 289)));
    EXPECT_EQ(windowPixel(img, 300, 235), 0xffffffu);
}

TEST_F(ViewTest, CheckIndicatorIsRedWhenTickedAndPinkWhilePressed)
{
    auto v = build(false);
    QCheckBox* c = v->_invert_check.widget();
    // The style is asked where it puts the indicator, so the probe does not depend on a hard-coded
    // position. Two pixels in from the corner gets past the frame to the fill.
    QStyleOptionButton opt;
    opt.initFrom(c);
    const QRect ind = c->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, c);
    const QPoint probe = ind.topLeft() + QPoint(2, 2);

    const QRgb plain = rgb(c, probe.x(), probe.y());
    c->setChecked(true);
    EXPECT_EQ(rgb(c, probe.x(), probe.y()), 0xff0000u);
    c->setChecked(false);
    EXPECT_EQ(rgb(c, probe.x(), probe.y()), plain);
    // A press without a release keeps the box down, so the pressed colour can be read before the
    // state toggles.
    QTest::mousePress(c, Qt::LeftButton, {}, c->rect().center());
    EXPECT_EQ(rgb(c, probe.x(), probe.y()), 0xffc0cbu);
    QTest::mouseRelease(c, Qt::LeftButton, {}, c->rect().center());
    // The release completes the click, which leaves the box ticked for the next step.
    EXPECT_TRUE(c->isChecked());
    // Ticked and pressed: the first entry, red.
    QTest::mousePress(c, Qt::LeftButton, {}, c->rect().center());
    EXPECT_EQ(rgb(c, probe.x(), probe.y()), 0xff0000u);
    QTest::mouseRelease(c, Qt::LeftButton, {}, c->rect().center());
}

TEST_F(ViewTest, StyledButtonsAndChecksDrawNoFocusRing)
{
    auto v = build(false);
    // hasFocus() is true only in the active window, so without this the asserts below would fail.
    QApplication::setActiveWindow(v->master());
    // As after a Tab key: styles draw focus only for focus reached by keyboard.
    v->master()->setAttribute(Qt::WA_KeyboardFocusChange);
    for (QWidget* w : std::initializer_list<QWidget*>{v->_init_btn.widget(), v->_view_btn.widget(),
                                                      v->_capture_btn.widget(), v->_invert_check.widget()}) {
        // Focus is first moved elsewhere, so that the picture taken before shows the widget
        // without it.
        v->_filename_layout->setFocus();
        const QImage before = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(w->hasFocus()) << w->metaObject()->className();
        EXPECT_EQ(w->grab().toImage(), before) << w->metaObject()->className();
    }
    // The same widgets without the styles do show their focus, so the check above can fail.
    for (QWidget* plain :
         std::initializer_list<QWidget*>{new QPushButton(QStringLiteral("初始化"), v->_tool_layout),
                                         new QCheckBox(QStringLiteral(" 图片反色"), v->_option_layout)}) {
        // A child added to a parent that is already visible stays hidden until it is shown, and a
        // hidden widget cannot take the focus.
        plain->show();
        v->_filename_layout->setFocus();
        const QImage before = plain->grab().toImage();
        plain->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(plain->hasFocus());
        EXPECT_NE(plain->grab().toImage(), before) << plain->metaObject()->className();
    }
}

TEST_F(ViewTest, OwnsTheWindowItMadeAndGoesWithItWhenThatIsDeleted)
{
    QPointer<QWidget> master;
    {
        View v(nullptr, false);
        // The pointer is taken while the View is alive, because afterwards there is nothing left
        // to ask for it.
        master = v.master();
        ASSERT_TRUE(master);
    }
    EXPECT_TRUE(master.isNull());

    // A plain new, since the View is deleted through its window here and a smart pointer would
    // delete it again.
    auto* v = new View(nullptr, false);
    QPointer<View> view(v);
    // Deleting the window destroys its children, so the View's destructor runs in the middle of
    // this and must not delete the window a second time.
    delete v->master(); // takes the View with it, once
    EXPECT_TRUE(view.isNull());
}
