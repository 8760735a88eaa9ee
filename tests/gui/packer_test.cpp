/*
 * Checks the packer's arithmetic and bookkeeping by exact pixels, and the matching remove and
 * restore calls for grids. Slaves are handled in the order they were packed: each cuts a parcel
 * from one side of the space still free, and its anchor places it inside that parcel. Most packer
 * tests create a Fixture, add slaves, pack them, call layout() and then read geometry, so changing
 * the order of the pack() calls changes the expected numbers.
 */
#include "gui/utils/frame.h"
#include "gui/utils/packer.h"

#include "guitestutil.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

using namespace vorn::gui;
using namespace vorn::test;

namespace {

// A top-level holder with a packed master frame of a fixed size.
struct Fixture {
    // Propagation is off unless asked for, so the master keeps the given size and the expected
    // positions can be worked out from it.
    explicit Fixture(QSize masterSize, bool propagate = false)
    {
        top = std::make_unique<QWidget>();
        master = new Frame(top.get(), masterSize);
        master->setGeometry(QRect(QPoint(0, 0), masterSize));
        packer = packerOf(master);
        packer->setPropagate(propagate);
    }
    // The slave becomes a child of the master, which is how pack() knows where it belongs and how
    // it gets deleted.
    Frame* slave(QSize size) const { return new Frame(master, size); }
    // Puts the master back to its configured size and runs the packer over it. Call it again after
    // each change to the packing, before reading positions.
    void layout() const
    {
        settle(top.get());
        master->setGeometry(QRect(QPoint(0, 0), master->configuredSize()));
        packer->activate();
        packer->setGeometry(master->rect());
    }

    std::unique_ptr<QWidget> top;
    Frame* master = nullptr;
    Packer* packer = nullptr;
};

} // namespace

TEST(Packer, SideTopStacksParcelsAndAnchorsPlaceInThem)
{
    Fixture f(QSize(200, 100));
    Frame* a = f.slave({50, 20});
    Frame* b = f.slave({50, 20});
    Frame* c = f.slave({50, 20});
    pack(a, {Side::Top, Anchor::NW, 0, Pad(5, 10)});
    pack(b, {Side::Top, Anchor::Center});
    pack(c, {Side::Top, Anchor::SE});
    f.layout();
    // a needs 5 + 20 + 10 = 35 pixels of height, so b starts at 35 and c at 55. Across, b has 150
    // pixels to spare and sits at 75; c goes to the right edge at 150.
    EXPECT_EQ(a->geometry(), QRect(0, 5, 50, 20));   // parcel 0..35
    EXPECT_EQ(b->geometry(), QRect(75, 35, 50, 20)); // centred in x
    EXPECT_EQ(c->geometry(), QRect(150, 55, 50, 20));
}

TEST(Packer, SideLeftAndRightWithAsymmetricPaddingAndInnerPadding)
{
    Fixture f(QSize(300, 40));
    // The packer's own padding of 15 on the left and right leaves a cavity from 15 to 285.
    f.packer->setPadding(15, 0);
    Frame* a = f.slave({40, 20});
    Frame* b = f.slave({30, 10});
    Frame* c = f.slave({20, 10});
    pack(a, {Side::Left, Anchor::W, Pad(30, 10)});
    pack(b, {Side::Right, Anchor::E});
    pack(c, {Side::Left, Anchor::N});
    f.layout();
    EXPECT_EQ(a->geometry(), QRect(45, 10, 40, 20));  // 15 + 30, centred in 40
    EXPECT_EQ(b->geometry(), QRect(255, 15, 30, 10)); // flush with 300 - 15
    // a's parcel is 30 + 40 + 10 = 80 wide. Anchor N puts c at the top, where a and b are centred
    // vertically.
    EXPECT_EQ(c->geometry(), QRect(95, 0, 20, 10));   // after a's parcel (15 + 80)
}

TEST(Packer, EveryAnchorInOneParcel)
{
    struct Row {
        Anchor anchor;
        QPoint at;
    };
    // Parcel: the whole 100 x 60 cavity (side top, one slave, pady fills the rest).
    // Slave 20 x 10, padx (4, 6), pady (3, 47): borders 10 x 50.
    const Row rows[] = {{Anchor::NW, {4, 3}}, {Anchor::N, {4 + 35, 3}},  {Anchor::NE, {74, 3}},
                        {Anchor::W, {4, 3}},  {Anchor::Center, {39, 3}}, {Anchor::E, {74, 3}},
                        {Anchor::SW, {4, 3}}, {Anchor::S, {39, 3}},      {Anchor::SE, {74, 3}}};
    // Across, 100 - 20 - 10 leaves 70 spare pixels: x is 4 for the west anchors, 4 + 35 in the
    // middle and 4 + 70 for the east ones. Vertically nothing is spare, so y stays 3.
    for (const Row& r : rows) {
        // A new fixture for each anchor, since an earlier slave would already have taken its
        // parcel from the cavity.
        Fixture f(QSize(100, 60));
        Frame* s = f.slave({20, 10});
        pack(s, {Side::Top, r.anchor, Pad(4, 6), Pad(3, 47)});
        f.layout();
        EXPECT_EQ(s->pos(), r.at) << int(r.anchor);
    }
    // Vertical anchors with room to move: side left, parcel 100 high.
    const Row vertical[] = {{Anchor::N, {0, 0}}, {Anchor::W, {0, 45}}, {Anchor::S, {0, 90}}};
    for (const Row& r : vertical) {
        Fixture f(QSize(100, 100));
        Frame* s = f.slave({20, 10});
        pack(s, {Side::Left, r.anchor});
        f.layout();
        EXPECT_EQ(s->pos(), r.at) << int(r.anchor);
    }
}

TEST(Packer, SideBottomFillAndClipping)
{
    Fixture f(QSize(100, 50));
    Frame* wide = f.slave({150, 10});
    Frame* bottom = f.slave({20, 10});
    Frame* filled = f.slave({20, 10});
    pack(wide, {Side::Top});
    pack(bottom, {Side::Bottom, Anchor::W});
    pack(filled, {Side::Top, Anchor::Center, Pad(5)});
    Frame* more = f.slave({20, 10});
    pack(more, {Side::Top, Anchor::Center, 0, 0, Fill::X});
    f.layout();
    EXPECT_EQ(wide->geometry(), QRect(0, 0, 100, 10));   // clipped to the parcel
    EXPECT_EQ(bottom->geometry(), QRect(0, 40, 20, 10)); // at the bottom of the cavity
    // wide took the top 10 pixels and bottom the last 10, so this parcel starts at y = 10. Padding
    // of 5 on both sides leaves 70 spare pixels, hence x = 5 + 35.
    EXPECT_EQ(filled->geometry(), QRect(40, 10, 20, 10));
    // Fill::X stretches the slave from 20 to the full parcel width of 100; its height stays 10.
    EXPECT_EQ(more->geometry(), QRect(0, 20, 100, 10));
}

TEST(Packer, PropagationOnAsksForWhatSlavesNeedAndOffKeepsTheConfiguredSize)
{
    Fixture f(QSize(570, 100));
    auto* bar = new Frame(f.master, QSize(570, 30));
    Packer* inner = packerOf(bar);
    inner->setPadding(15, 0);
    pack(new Frame(bar, QSize(100, 20)), {Side::Left, Anchor::W});
    pack(new Frame(bar, QSize(10, 20)), {Side::Left, Anchor::W, Pad(10, 10)});
    pack(new Frame(bar, QSize(50, 18)), {Side::Left, Anchor::W});
    // The widths add up to 210 with the packer's padding on both sides, while the height is that
    // of the tallest slave, 20.
    EXPECT_EQ(bar->sizeHint(), QSize(15 + 100 + 30 + 50 + 15, 20));
    pack(bar, {Side::Top, Anchor::Center, 0, Pad(5, 5)});
    f.layout();
    // The outer packer uses the bar's hint of 210 instead of its configured 570, so the bar is
    // centred at x = 180.
    EXPECT_EQ(bar->geometry(), QRect((570 - 210) / 2, 5, 210, 20));

    // Switching propagation off must take effect on the next hint, although the slaves have not
    // changed.
    inner->setPropagate(false);
    EXPECT_EQ(bar->sizeHint(), QSize(570, 30));
    f.layout();
    EXPECT_EQ(bar->geometry(), QRect(0, 5, 570, 30));
}

TEST(Packer, PropagationOnIncludesVerticalSides)
{
    // The configured 1 x 1 is smaller than the slaves need, so a correct hint can only come from
    // them.
    auto master = std::make_unique<Frame>(nullptr, QSize(1, 1));
    pack(new Frame(master.get(), QSize(40, 10)), {Side::Top, Anchor::Center, 3, Pad(1, 2)});
    pack(new Frame(master.get(), QSize(20, 30)), {Side::Left});
    // width: max(40 + 6, 20); height: 13 + 30
    EXPECT_EQ(master->sizeHint(), QSize(46, 43));
}

TEST(Packer, InfoForgetAndPackingAgainJoinsTheEnd)
{
    Fixture f(QSize(300, 30));
    Frame* a = f.slave({10, 10});
    Frame* b = f.slave({20, 10});
    Frame* c = f.slave({30, 10});
    pack(a, {Side::Left, Anchor::W});
    pack(b, {Side::Left, Anchor::W, Pad(30, 10), 2});
    pack(c, {Side::Left, Anchor::W});
    // Taken before packForget() and used after it: these options are what puts b back in its old
    // form.
    const auto info = packInfo(b);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->in, f.master);
    EXPECT_EQ(info->options, PackOptions(Side::Left, Anchor::W, Pad(30, 10), 2));

    packForget(b);
    EXPECT_FALSE(packInfo(b));
    EXPECT_TRUE(b->isHidden());
    f.layout();
    EXPECT_EQ(c->x(), 10);

    pack(b, info->options);
    EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(f.packer->slaves(), (QList<QWidget*>{a, c, b}));
    f.layout();
    // b now follows a (10) and c (30), and its own left padding adds another 30.
    EXPECT_EQ(b->x(), 10 + 30 + 30);
}

TEST(Packer, PackingAPackedSlaveAgainChangesItsOptionsInPlace)
{
    Fixture f(QSize(300, 30));
    Frame* a = f.slave({10, 10});
    Frame* b = f.slave({20, 10});
    pack(a, {Side::Left});
    pack(b, {Side::Left});
    // Packing again must keep a in first place. Its parcel grows to 5 + 10 + 5 = 20, which moves b
    // to 20; had a gone to the end, it would sit at 25.
    pack(a, {Side::Left, Anchor::Center, 5});
    EXPECT_EQ(f.packer->slaves(), (QList<QWidget*>{a, b}));
    f.layout();
    EXPECT_EQ(a->x(), 5);
    EXPECT_EQ(b->x(), 20);
}

TEST(Packer, RefusesAMasterWithAnotherLayout)
{
    QWidget master;
    auto* grid = new QGridLayout(&master);
    (void)grid;
    auto* s = new QWidget(&master);
    // A widget can have only one layout, so with a grid already installed the call fails and
    // leaves no record for the slave.
    EXPECT_FALSE(pack(s));
    EXPECT_FALSE(packInfo(s));
}

TEST(Grid, RemoveAndRestoreKeepRowColumnAndPadding)
{
    QWidget master;
    auto* a = new QLabel(QStringLiteral("a"), &master);
    auto* b = new Frame(&master, QSize(30, 12));
    grid(a, {0, 0});
    grid(b, {1, 2, Pad(4, 6), Pad(1, 3), QStringLiteral("w")});
    const GridOptions want(1, 2, Pad(4, 6), Pad(1, 3), QStringLiteral("w"));
    ASSERT_EQ(gridInfo(b), want);

    gridRemove(b);
    EXPECT_FALSE(gridInfo(b));
    EXPECT_TRUE(b->isHidden());
    // A second removal must not lose the saved cell, or the restore below would have nothing to go
    // back to.
    gridRemove(b); // again: nothing more
    EXPECT_TRUE(gridRestore(b));
    EXPECT_EQ(gridInfo(b), want);
    EXPECT_FALSE(b->isHidden());

    // The cell rectangles are known only once the grid has been laid out.
    settle(&master);
    auto* g = qobject_cast<QGridLayout*>(master.layout());
    const QRect cell = g->cellRect(1, 2);
    EXPECT_EQ(b->x(), cell.x() + 4);
    // Sticky w holds the frame at the left, while vertically it is centred in what the padding of
    // 1 and 3 leaves around its 12 pixels.
    EXPECT_EQ(b->y(), cell.y() + 1 + (cell.height() - 1 - 3 - 12) / 2);
    EXPECT_EQ(cell.width(), 30 + 10);
}
