/*
 * Checks the factories that build captioned controls and the show and hide logic of the wrapper
 * they return. A factory puts the control inside a group widget: pack() and grid() place the
 * group, while setOption() and the arrow operator reach the control. The Visible tests place, hide
 * and show a wrapper, then compare its own record of the placement with what packInfo() and
 * gridInfo() report for the group. Where a test reads a position it packs first, then calls
 * Row::layout(), then looks.
 */
#include "gui/utils/makewidget.h"
#include "gui/utils/styles.h"

#include "guitestutil.h"

#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace vorn::gui;
using namespace vorn::test;

namespace {

// A row like the window's: a frame with a packer, propagation off.
struct Row {
    Row()
    {
        top = std::make_unique<QWidget>();
        row = new Frame(top.get(), QSize(570, 40));
        // With propagation off the row keeps asking for 570 x 40 instead of shrinking to the
        // controls packed into it.
        packerOf(row)->setPropagate(false);
        row->setGeometry(0, 0, 570, 40);
    }
    // Call it after the last pack() and before reading a position: activate() and setGeometry()
    // make the packer place its slaves over the full row at once, without waiting for an event
    // loop.
    void layout() const
    {
        settle(top.get());
        row->layout()->activate();
        row->layout()->setGeometry(row->rect());
    }
    // Owns the tree: the row and the widgets built in it are deleted through Qt's parent chain, so
    // row below can be a plain pointer.
    std::unique_ptr<QWidget> top;
    Frame* row = nullptr;
};

// A simple wrapper for placement tests where the kind of control does not matter. The parent
// decides which widget manages the group.
WidgetWrapper<QPushButton> button(QWidget* parent, const char* text)
{
    return make_button(QString::fromUtf8(text), parent);
}

} // namespace

TEST(MakeWidget, ComboboxGroupHasCaptionWithGapAndAComboboxOfTheGivenWidth)
{
    Row r;
    auto g = make_combobox(QStringLiteral("连接类型:"), r.row, 14);
    ASSERT_TRUE(g.group());
    EXPECT_EQ(g.group()->parentWidget(), r.row);
    EXPECT_EQ(g.widget()->parentWidget(), g.group());
    // Default layout margins would shift the caption away from x = 0 and widen the group, and both
    // sums at the end of this test would fail.
    EXPECT_EQ(g.group()->layout()->contentsMargins(), QMargins());

    auto* grid = qobject_cast<QGridLayout*>(g.group()->layout());
    ASSERT_TRUE(grid);
    auto* caption = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("连接类型:"));
    // The gap belongs to the caption: nothing before it, 10 pixels after it. The combobox in
    // column 1 has no padding of its own.
    EXPECT_EQ(gridInfo(caption), GridOptions(0, 0, Pad(0, 10)));
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), g.widget());
    EXPECT_EQ(gridInfo(g.widget()), GridOptions(0, 1));

    // Fourteen zeros of text plus a frame and the arrow, as Tk measures it.
    const int zero = QFontMetrics(g->font()).horizontalAdvance(QLatin1Char('0'));
    // Read before any layout has run, so the factory itself must already have set the width. The
    // same value is expected again after packing.
    const int want = g->width();
    EXPECT_GE(want, 14 * zero);
    EXPECT_LE(want, 14 * zero + 30);

    g.pack({Side::Left, Anchor::W});
    r.layout();
    EXPECT_EQ(g->x(), caption->width() + 10);
    EXPECT_EQ(g.group()->width(), caption->width() + 10 + want);
}

TEST(MakeWidget, EditWidthsDifferByTheirCharacters)
{
    Row r;
    auto ip = make_edit(QStringLiteral("IP:"), r.row, 16);
    auto port = make_edit(QStringLiteral("端口号:"), r.row, 12);
    const int avg = QFontMetrics(ip->font()).horizontalAdvance(QLatin1Char('0'));
    // The frame around the text is the same for both edits, so it cancels out in the difference
    // and only 16 - 12 = 4 characters remain.
    EXPECT_EQ(ip->width() - port->width(), 4 * avg);
    auto* caption =
        qobject_cast<QLabel*>(qobject_cast<QGridLayout*>(port.group()->layout())->itemAtPosition(0, 0)->widget());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("端口号:"));
}

TEST(MakeWidget, LabelWrapsAtItsLengthAndTakesTextByOption)
{
    Row r;
    auto l = make_label(r.row, 80);
    EXPECT_TRUE(l->text().isEmpty());
    // Twenty wide characters do not fit in 80 pixels on one line, so the label has to wrap.
    EXPECT_TRUE(l.setOption(QStringLiteral("text"), QStringLiteral("一二三四五六七八九十一二三四五六七八九十")));
    EXPECT_EQ(l->text(), QStringLiteral("一二三四五六七八九十一二三四五六七八九十"));
    const QSize hint = l->sizeHint();
    EXPECT_LE(hint.width(), 80);
    EXPECT_GT(hint.height(), QFontMetrics(l->font()).height()); // more than one line

    l.setOption(QStringLiteral("text"), QStringLiteral("ab"));
    // The wrap length is an upper limit, not a fixed width: a short text asks for just its own
    // width.
    EXPECT_EQ(l->sizeHint().width(), QFontMetrics(l->font()).boundingRect(QStringLiteral("ab")).width());

    auto bar = make_label(r.row, 2);
    bar.setOption(QStringLiteral("text"), QStringLiteral("|"));
    EXPECT_GT(bar->sizeHint().width(), 0); // one glyph wider than the wrap length still shows
}

TEST(MakeWidget, CheckboxAndButtonCarryTheirText)
{
    Row r;
    auto c = make_checkbox(QStringLiteral(" 图片反色"), r.row);
    auto b = make_button(QStringLiteral("初始化"), r.row);
    EXPECT_EQ(c->text(), QStringLiteral(" 图片反色"));
    EXPECT_EQ(b->text(), QStringLiteral("初始化"));
    // Without a caption the control itself takes the first cell, where the captioned groups have
    // their label.
    EXPECT_EQ(gridInfo(c.widget()), GridOptions(0, 0));
    EXPECT_EQ(gridInfo(b.widget()), GridOptions(0, 0));
}

// Follows one button through its pointer states by the colour at its centre: yellow at rest, red
// under the pointer, magenta while pressed, yellow again when disabled.
TEST(MakeWidget, ImageButtonGroupShowsThePlaceholders)
{
    Row r;
    auto g = make_imgbtn(r.row, 24, 24);
    g.pack({Side::Left, Anchor::W});
    r.layout();
    ImageButton* b = g.widget();
    EXPECT_EQ(b->size(), QSize(24, 24));
    // Written without alpha bits, so rgb() has to return its value in the same form for the
    // comparison to hold.
    const QRgb yellow = 0xffff00, red = 0xff0000, magenta = 0xff00ff;
    for (int s = 0; s < 4; ++s) {
        // The source images stay 64 x 64 although the button is 24 x 24; scaling must not replace
        // the stored image.
        EXPECT_EQ(b->rawImage(ImageButton::State(s)).size(), QSize(64, 64));
        EXPECT_TRUE(b->rawImage(ImageButton::State(s)).pixelColor(0, 0).alpha() == 255);
    }
    EXPECT_EQ(rgb(b, 12, 12), yellow);
    sendEnter(b);
    EXPECT_EQ(rgb(b, 12, 12), red);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(rgb(b, 12, 12), magenta);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    // The pointer leaves before the button is disabled, so the last reading shows a disabled
    // button without any hover left over.
    sendLeave(b);
    b->setEnabled(false);
    EXPECT_EQ(rgb(b, 12, 12), yellow);
}

TEST(MakeWidget, BlankIsABareFrameOfItsWidth)
{
    Row r;
    Frame* f = make_blank(r.row, 40);
    EXPECT_EQ(f->parentWidget(), r.row);
    EXPECT_EQ(f->sizeHint().width(), 40);
    // No layout is installed, so the hint can only come from the frame's own configured width.
    EXPECT_FALSE(f->layout());
}

TEST(MakeWidget, StyleAndStateReachTheInnerWidget)
{
    Row r;
    AppStyleRegistry().configure(QStringLiteral("Test.TLabel"), {Qt::black, Qt::white, {}, {}});
    auto l = make_label(r.row, 100);
    l.setOption(QStringLiteral("style"), QStringLiteral("Test.TLabel"));
    EXPECT_EQ(AppStyleRegistry::styleOf(l.widget()), QStringLiteral("Test.TLabel"));
    // The style goes to the label alone; the group around it must stay without one.
    EXPECT_TRUE(AppStyleRegistry::styleOf(l.group()).isEmpty());
    EXPECT_EQ(l->palette().color(QPalette::Window), QColor(Qt::white));

    auto cb = make_combobox(QStringLiteral("连接类型:"), r.row, 14);
    EXPECT_TRUE(cb.setOption(QStringLiteral("state"), QStringLiteral("readonly")));
    EXPECT_TRUE(cb->isEnabled());
    // For a combobox, readonly means that the user can choose from the list but not type into it,
    // so it stays enabled.
    EXPECT_FALSE(cb->isEditable());
    cb.setOption(QStringLiteral("state"), QStringLiteral("disabled"));
    EXPECT_FALSE(cb->isEnabled());
    // Disabling acts on the control and not on its group, so the caption is not disabled along
    // with it.
    EXPECT_TRUE(cb.group()->isEnabled());

    auto e = make_edit(QStringLiteral("文件名称:"), r.row, 67);
    e.setOption(QStringLiteral("state"), QStringLiteral("readonly"));
    EXPECT_TRUE(e->isEnabled());
    EXPECT_TRUE(e->isReadOnly());
    e.setOption(QStringLiteral("state"), QStringLiteral("disabled"));
    EXPECT_FALSE(e->isEnabled());
    // The edit went from readonly to disabled, so normal has to undo both: enable it and make it
    // writable again.
    e.setOption(QStringLiteral("state"), QStringLiteral("normal"));
    EXPECT_TRUE(e->isEnabled());
    EXPECT_FALSE(e->isReadOnly());

    // Two kinds of refusal return false: a value that the state option does not know, and an
    // option that a combobox does not take.
    EXPECT_FALSE(e.setOption(QStringLiteral("state"), QStringLiteral("sideways")));
    EXPECT_FALSE(cb.setOption(QStringLiteral("text"), QStringLiteral("x")));
}

// ---------------------------------------------------------------------------------------
// visible()

TEST(Visible, HiddenAndShownGroupComesBackWithItsPlacementAfterItsSiblings)
{
    Row r;
    auto a = button(r.row, "a");
    auto g = button(r.row, "g");
    auto c = button(r.row, "c");
    a.pack({Side::Left, Anchor::W});
    g.pack({Side::Left, Anchor::W, Pad(30, 10)});
    c.pack({Side::Left, Anchor::W});

    g.visible(false);
    EXPECT_FALSE(g.isPacked());
    EXPECT_FALSE(packInfo(g.group()));
    EXPECT_TRUE(g.group()->isHidden());
    // The wrapper keeps the options while the packer has no entry for the group; showing it again
    // depends on this copy.
    EXPECT_EQ(g.packKwargs(), PackOptions(Side::Left, Anchor::W, Pad(30, 10)));

    g.visible(true);
    EXPECT_TRUE(g.isPacked());
    const auto info = packInfo(g.group());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->options, PackOptions(Side::Left, Anchor::W, Pad(30, 10)));
    EXPECT_EQ(info->in, r.row);
    // Showing packs the group anew, so it joins the end: the order a, g, c becomes a, c, g.
    EXPECT_EQ(packerOf(r.row)->slaves(), (QList<QWidget*>{a.group(), c.group(), g.group()}));
    r.layout();
    // QRect::right() is the last pixel inside, hence the + 1; the 30 is g's own left padding.
    EXPECT_EQ(g.group()->x(), c.group()->geometry().right() + 1 + 30);
}

TEST(Visible, HideTwiceShowOnceRestoresTheFirstPlacement)
{
    Row r;
    auto g = button(r.row, "g");
    g.pack({Side::Left, Anchor::NW, Pad(7, 3), 2});
    g.visible(false);
    // The second hide finds the group already out of the packer and must not overwrite the saved
    // options with nothing.
    g.visible(false);
    g.visible(true);
    ASSERT_TRUE(packInfo(g.group()));
    EXPECT_EQ(packInfo(g.group())->options, PackOptions(Side::Left, Anchor::NW, Pad(7, 3), 2));
}

TEST(Visible, ShowingAPackedGroupNeverHiddenChangesNothing)
{
    Row r;
    auto a = button(r.row, "a");
    auto b = button(r.row, "b");
    a.pack({Side::Left, Anchor::W, 5});
    b.pack({Side::Left});
    // Taking a out and packing it again would put it behind b, so showing a packed group has to
    // leave the packer alone.
    a.visible(true);
    EXPECT_EQ(packerOf(r.row)->slaves(), (QList<QWidget*>{a.group(), b.group()}));
    EXPECT_EQ(packInfo(a.group())->options, PackOptions(Side::Left, Anchor::W, 5));
}

TEST(Visible, NeverPlacedGroupIsLeftAlone)
{
    Row r;
    auto g = button(r.row, "g");
    g.visible(false);
    // There is no saved placement to restore, so showing must not invent one with default options.
    g.visible(true);
    EXPECT_FALSE(packInfo(g.group()));
    EXPECT_FALSE(gridInfo(g.group()));
    EXPECT_EQ(g.mode(), detail::PlaceMode::None);
    WidgetWrapper<QLabel> empty;
    empty.visible(true); // a null handle does nothing either
}

TEST(Visible, PackThenGridFollowsGrid)
{
    QWidget holder;
    auto g = button(&holder, "g");
    g.pack({Side::Left});
    // The last placement call wins: the group leaves the packer, and from here hide and show work
    // on row 0, column 3.
    g.grid({0, 3, 4});
    EXPECT_EQ(g.mode(), detail::PlaceMode::Grid);
    EXPECT_FALSE(packInfo(g.group()));
    g.visible(false);
    EXPECT_FALSE(gridInfo(g.group()));
    EXPECT_TRUE(g.group()->isHidden());
    g.visible(true);
    EXPECT_EQ(gridInfo(g.group()), GridOptions(0, 3, 4));
}

TEST(Visible, GridHideAndShowKeepRowColumnAndPadding)
{
    QWidget holder;
    auto other = button(&holder, "o");
    other.grid({0, 0});
    auto g = button(&holder, "g");
    const GridOptions where(2, 1, Pad(5, 9), Pad(3, 1));
    g.grid(where);
    g.visible(true); // gridded: no change
    EXPECT_EQ(gridInfo(g.group()), where);
    g.visible(false);
    g.visible(false);
    g.visible(true);
    EXPECT_EQ(gridInfo(g.group()), where);
    EXPECT_FALSE(g.group()->isHidden());
}

TEST(Visible, HideOfAFrameNotManagedByThePackerChangesNothing)
{
    Row r;
    auto g = button(r.row, "g");
    g.pack({Side::Left, Anchor::W, 4});
    g.visible(false);
    g.visible(true);
    // The wrapper still counts the group as packed while the packer no longer knows it. A hide in
    // that state must change neither the flag nor the stored options.
    packForget(g.group()); // removed behind the wrapper's back
    g.visible(false);
    EXPECT_TRUE(g.isPacked());
    EXPECT_EQ(g.packKwargs(), PackOptions(Side::Left, Anchor::W, 4));
}

TEST(Visible, CopiesOfAWrapperShareTheirPlacementState)
{
    Row r;
    auto g = button(r.row, "g");
    g.pack({Side::Right, Anchor::E, 3});
    WidgetWrapper<QPushButton> copy = g;
    // Hiding through the copy has to be visible through g, and showing through g has to restore
    // the group for both. Separate state in each copy would leave g believing that it is still
    // packed.
    copy.visible(false);
    EXPECT_FALSE(g.isPacked());
    g.visible(true);
    EXPECT_EQ(packInfo(copy.group())->options, PackOptions(Side::Right, Anchor::E, 3));
}

// The state table: every state crossed with both arguments.
enum class Start { Unplaced, Packed, HiddenPack, Gridded, GridRemoved };
// One line of the table: the situation to set up, the argument of the final visible() call, and
// where the group must be afterwards. The table never expects both placements at once.
struct VisibleRow {
    Start start;
    bool state;
    bool packedAfter;
    bool griddedAfter;
};

class VisibleTable : public ::testing::TestWithParam<VisibleRow> {};

// Brings a fresh group into the start state through the public calls, makes one visible() call and
// compares the result. The options expected below must match those used in the switch.
TEST_P(VisibleTable, FollowsTheStateTable)
{
    const VisibleRow row = GetParam();
    QWidget holder;
    auto g = button(&holder, "g");
    switch (row.start) {
    case Start::Unplaced:
        break;
    case Start::Packed:
        g.pack({Side::Left, Anchor::W, 2});
        break;
    case Start::HiddenPack:
        g.pack({Side::Left, Anchor::W, 2});
        g.visible(false);
        break;
    case Start::Gridded:
        g.grid({1, 1, 2});
        break;
    case Start::GridRemoved:
        g.grid({1, 1, 2});
        g.visible(false);
        break;
    }
    g.visible(row.state);
    EXPECT_EQ(packInfo(g.group()).has_value(), row.packedAfter);
    EXPECT_EQ(gridInfo(g.group()).has_value(), row.griddedAfter);
    // The options are compared only where a placement is expected, because otherwise the optional
    // is empty and must not be dereferenced.
    if (row.packedAfter) {
        EXPECT_EQ(packInfo(g.group())->options, PackOptions(Side::Left, Anchor::W, 2));
    }
    if (row.griddedAfter) {
        EXPECT_EQ(gridInfo(g.group()), GridOptions(1, 1, 2));
    }
    // A group that was placed once is hidden exactly when it has no placement now. An unplaced one
    // is not hidden for either argument, since visible() leaves it untouched and its holder is
    // never shown.
    EXPECT_EQ(g.group()->isHidden(), !(row.packedAfter || row.griddedAfter) && row.start != Start::Unplaced);
}

// Five start states with both arguments give ten lines. A new start state needs two lines here and
// a case in the switch; without the case the group would stay unplaced.
INSTANTIATE_TEST_SUITE_P(
    Table, VisibleTable,
    ::testing::Values(VisibleRow{Start::Unplaced, true, false, false}, VisibleRow{Start::Unplaced, false, false, false},
                      VisibleRow{Start::Packed, true, true, false}, VisibleRow{Start::Packed, false, false, false},
                      VisibleRow{Start::HiddenPack, true, true, false},
                      VisibleRow{Start::HiddenPack, false, false, false}, VisibleRow{Start::Gridded, true, false, true},
                      VisibleRow{Start::Gridded, false, false, false},
                      VisibleRow{Start::GridRemoved, true, false, true},
                      VisibleRow{Start::GridRemoved, false, false, false}));
