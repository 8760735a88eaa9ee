/*
 * Implements Tk's two geometry managers on Qt layouts. The packer keeps its slaves in packing
 * order; for a given rectangle it starts with the whole inner area as the cavity, cuts a parcel
 * from one side for each visible slave, and places the slave in that parcel by its fill and
 * anchor. The grid part wraps QGridLayout with items that carry padding and their options. The
 * free functions find or create the master's layout through the slave's parent, so a slave needs
 * its parent first, and a master works with one manager at a time.
 */
#include "gui/utils/packer.h"

#include "gui/utils/frame.h"

#include <QWidget>
#include <QtGlobal>

#include <algorithm>

namespace vorn::gui {

namespace {

// Top and bottom slaves take a strip of the cavity's height, left and right ones of its width.
Qt::Orientation cutAlong(Side side)
{
    // Horizontal means that the slave uses up width, so this is also the axis along which expand
    // adds room.
    return side == Side::Left || side == Side::Right ? Qt::Horizontal : Qt::Vertical;
}

// Where an anchor holds a slave in its parcel: horizontally -1 left, 0 centre, 1 right;
// vertically -1 top, 0 centre, 1 bottom.
struct AnchorSides {
    int horizontal;
    int vertical;
};

AnchorSides anchorSides(Anchor anchor)
{
    switch (anchor) {
    case Anchor::N:
        return {0, -1};
    case Anchor::NE:
        return {1, -1};
    case Anchor::E:
        return {1, 0};
    case Anchor::SE:
        return {1, 1};
    case Anchor::S:
        return {0, 1};
    case Anchor::SW:
        return {-1, 1};
    case Anchor::W:
        return {-1, 0};
    case Anchor::NW:
        return {-1, -1};
    case Anchor::Center:
        break;
    }
    return {0, 0};
}

} // namespace

// ---------------------------------------------------------------------------------------
// Packer

Packer::Packer(QWidget* master) : QLayout(master)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // Stops Qt from forcing a minimum size on the master; a master that is too small clips its
    // last slaves instead.
    setSizeConstraint(QLayout::SetNoConstraint);
}

Packer::~Packer()
{
    // The packer owns the items only; deleting one leaves its widget to the parent tree.
    for (auto& s : slaves_)
        delete s.item;
}

int Packer::indexOf(const QWidget* w) const
{
    for (int i = 0; i < slaves_.size(); ++i)
        if (slaves_[i].item->widget() == w)
            return i;
    return -1;
}

void Packer::pack(QWidget* slave, const PackOptions& options)
{
    if (!slave)
        return;
    // Packing a slave again replaces its options but keeps its place in the order; only a new
    // slave goes to the end.
    if (const int i = indexOf(slave); i >= 0) {
        slaves_[i].options = options;
    } else {
        // Makes the slave a child of the master and takes it out of a layout that held it before.
        addChildWidget(slave);
        slaves_.append({new QWidgetItem(slave), options});
    }
    // A slave that pack_forget hid is mapped again, as the packer maps its slaves.
    if (slave->isHidden())
        slave->show();
    invalidate();
}

void Packer::forget(QWidget* slave)
{
    const int i = indexOf(slave);
    if (i < 0)
        return;
    // The place in the order is lost here, so a later pack puts the slave last. The widget itself
    // stays a child of the master.
    delete slaves_.takeAt(i).item;
    slave->hide();
    invalidate();
}

std::optional<PackOptions> Packer::options(const QWidget* slave) const
{
    const int i = indexOf(slave);
    if (i < 0)
        return std::nullopt;
    return slaves_[i].options;
}

QList<QWidget*> Packer::slaves() const
{
    QList<QWidget*> out;
    for (const auto& s : slaves_)
        out.append(s.item->widget());
    return out;
}

void Packer::setPropagate(bool on)
{
    propagate_ = on;
    invalidate();
}

void Packer::setPadding(int a, int b) { setContentsMargins(a, b, a, b); }

void Packer::addItem(QLayoutItem* item)
{
    // Items that come through QLayout's own interface, without pack(), get default options.
    slaves_.append({item, PackOptions{}});
    invalidate();
}

QLayoutItem* Packer::itemAt(int index) const
{
    // Qt walks a layout until it gets null, so an index past the end must give null.
    return index >= 0 && index < slaves_.size() ? slaves_[index].item : nullptr;
}

QLayoutItem* Packer::takeAt(int index)
{
    if (index < 0 || index >= slaves_.size())
        return nullptr;
    // The caller owns the item from here on and has to delete it.
    QLayoutItem* item = slaves_.takeAt(index).item;
    invalidate();
    return item;
}

int Packer::count() const { return int(slaves_.size()); }

bool Packer::skipped(const Slave& s) const
{
    // Qt's convention: a widget hidden by other means takes no room.
    return s.item->isEmpty();
}

// QSize uses -1 by -1 for "no hint"; raising it to zero keeps negative sizes out of the sums.
QSize Packer::reqSize(const Slave& s) const { return s.item->sizeHint().expandedTo(QSize(0, 0)); }

int Packer::outerSize(const Slave& s, Qt::Orientation along) const
{
    const QSize r = reqSize(s);
    const PackOptions& o = s.options;
    // padx already covers both sides, while ipadx is per side: a width of 50 with padx totalling
    // 10 and ipadx 3 takes 66.
    return along == Qt::Horizontal ? r.width() + o.padx.total() + 2 * o.ipadx
                                   : r.height() + o.pady.total() + 2 * o.ipady;
}

QSize Packer::requiredSize() const
{
    const QMargins m = contentsMargins();
    int width = m.left() + m.right();
    int height = m.top() + m.bottom();
    int maxWidth = width;
    int maxHeight = height;
    // width and height add up what earlier slaves have cut away; each slave also needs its cross
    // size beside those cuts. A left slave of 30 x 50 followed by a top one of 100 x 20 needs 130
    // x 50; in the opposite order they need 100 x 70. This must follow the same order as
    // setGeometry.
    for (const auto& s : slaves_) {
        if (skipped(s))
            continue;
        const int w = outerSize(s, Qt::Horizontal);
        const int h = outerSize(s, Qt::Vertical);
        if (cutAlong(s.options.side) == Qt::Vertical) {
            maxWidth = std::max(maxWidth, w + width);
            height += h;
        } else {
            maxHeight = std::max(maxHeight, h + height);
            width += w;
        }
    }
    return {std::max(maxWidth, width), std::max(maxHeight, height)};
}

QSize Packer::sizeHint() const
{
    if (propagate_)
        return requiredSize();
    // With propagation off the slaves have no say: a Frame gives its configured size, and another
    // master asks to stay at its present one.
    if (const auto* f = qobject_cast<const Frame*>(parentWidget()))
        return f->configuredSize();
    return parentWidget() ? parentWidget()->size() : QSize();
}

QSize Packer::minimumSize() const { return {0, 0}; }

QSize Packer::maximumSize() const { return {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}; }

Qt::Orientations Packer::expandingDirections() const { return {}; }

// Tk's share of the left-over room along `along` for each expanding slave from `from` on.
// Slaves cut along the other axis do not use up the room, but each caps the share.
int Packer::expansion(Qt::Orientation along, int from, int cavity) const
{
    // Starts at the whole cavity as an upper bound. For a cavity of 300 and two expanding left
    // slaves of 50 and 70, 180 is left over and each gets 90.
    int minExpand = cavity;
    int numExpand = 0;
    for (int i = from; i < slaves_.size(); ++i) {
        const Slave& s = slaves_[i];
        if (skipped(s))
            continue;
        const int child = outerSize(s, along);
        if (cutAlong(s.options.side) != along) {
            // Before the first expanding slave there is nothing to cap and no divisor. After one
            // of 50 in a cavity of 300, a top slave 200 wide leaves 250 - 200, so the share is at
            // most 50.
            if (numExpand)
                minExpand = std::min(minExpand, (cavity - child) / numExpand);
        } else {
            cavity -= child;
            if (s.options.expand)
                ++numExpand;
        }
    }
    if (numExpand)
        minExpand = std::min(minExpand, cavity / numExpand);
    // Slaves that need more than the cavity would make the share negative; then nothing is added.
    return std::max(minExpand, 0);
}

Packer::Area Packer::cutParcel(int index, Area& cavity) const
{
    const Slave& s = slaves_[index];
    const PackOptions& o = s.options;
    const Qt::Orientation along = cutAlong(o.side);
    Area parcel = cavity; // across the cut it spans the whole cavity
    // size and room are references into parcel and cavity, so the arithmetic below updates both
    // areas directly. The caller passes the same cavity on to the next slave.
    int& size = parcel.length(along);
    int& room = cavity.length(along);
    size = outerSize(s, along);
    // Needs the room before this slave's cut, because expansion subtracts the slaves from index
    // on, this one included.
    if (o.expand)
        size += expansion(along, index, room);
    room -= size;
    // A parcel takes no more than is left: with room for 40 and a size of 60, room becomes -20,
    // size 40 and room 0. Later slaves on this axis then get nothing.
    if (room < 0) {
        size += room;
        room = 0;
    }
    int& start = cavity.position(along);
    if (o.side == Side::Top || o.side == Side::Left) {
        parcel.position(along) = start;
        start += size;
    } else {
        // Room has already been reduced, so start + room is where the far strip begins: cutting 30
        // from 0..100 gives 70. The cavity's start does not move.
        parcel.position(along) = start + room;
    }
    return parcel;
}

void Packer::place(const Slave& s, const Area& parcel) const
{
    // The requested size, clipped to the parcel less the padding, placed by the anchor.
    const PackOptions& o = s.options;
    const QSize req = reqSize(s);
    const int borderX = o.padx.total();
    const int borderY = o.pady.total();
    int width = req.width() + 2 * o.ipadx;
    // Filling and not fitting end the same way, with the parcel's width less its outer padding.
    if (o.fill == Fill::X || o.fill == Fill::Both || width > parcel.width - borderX)
        width = parcel.width - borderX;
    int height = req.height() + 2 * o.ipady;
    if (o.fill == Fill::Y || o.fill == Fill::Both || height > parcel.height - borderY)
        height = parcel.height - borderY;

    // Padding is kept out of the centring. In a parcel 100 wide at 0 with 0 before and 10 after, a
    // slave of 50 goes to 0 on the left, 40 on the right and 20 in the centre.
    const int left = parcel.x + o.padx.before;
    const int right = parcel.x + parcel.width - width - o.padx.after;
    const int midX = parcel.x + o.padx.before + (parcel.width - width - borderX) / 2;
    const int top = parcel.y + o.pady.before;
    const int bottom = parcel.y + parcel.height - height - o.pady.after;
    const int midY = parcel.y + o.pady.before + (parcel.height - height - borderY) / 2;
    const auto [horizontal, vertical] = anchorSides(o.anchor);
    const int x = horizontal < 0 ? left : horizontal > 0 ? right : midX;
    const int y = vertical < 0 ? top : vertical > 0 ? bottom : midY;
    // A slave with no room is not shown (Tk unmaps it); an empty rectangle does that
    // without touching its visibility, which belongs to pack/forget.
    s.item->setGeometry(QRect(x, y, std::max(width, 0), std::max(height, 0)));
}

void Packer::setGeometry(const QRect& rect)
{
    // The base class records the rectangle, which geometry() reports later.
    QLayout::setGeometry(rect);
    const QMargins m = contentsMargins();
    Area cavity{rect.x() + m.left(), rect.y() + m.top(), rect.width() - m.left() - m.right(),
                rect.height() - m.top() - m.bottom()};
    // Order matters, as each cut shrinks the cavity for the slaves that follow; a skipped slave
    // must not cut at all.
    for (int i = 0; i < slaves_.size(); ++i) {
        if (!skipped(slaves_[i]))
            place(slaves_[i], cutParcel(i, cavity));
    }
}

// ---------------------------------------------------------------------------------------
// Free functions

namespace {

// Tk lets a slave move from one manager to the other when it is the master's only one:
// an emptied layout of the other kind is dropped.
void releaseFromGrid(QWidget* master, QWidget* slave)
{
    auto* g = master ? qobject_cast<QGridLayout*>(master->layout()) : nullptr;
    if (!g || !slave)
        return;
    for (int i = 0; i < g->count(); ++i) {
        if (g->itemAt(i)->widget() != slave)
            continue;
        // Deleting the layout leaves the master without one, so packerOf can create a packer. With
        // other slaves still gridded the grid stays, and packerOf then refuses with a warning.
        if (g->count() == 1)
            delete g;
        return;
    }
}

} // namespace

Packer* packerOf(QWidget* master)
{
    if (!master)
        return nullptr;
    // Created on first use, and owned by the master as its layout.
    if (!master->layout())
        return new Packer(master);
    auto* p = qobject_cast<Packer*>(master->layout());
    if (!p)
        qWarning("cannot use the packer inside %s: it has another layout", qPrintable(master->objectName()));
    return p;
}

bool pack(QWidget* slave, const PackOptions& options)
{
    if (!slave)
        return false;
    // Must come before packerOf, which would refuse while the old grid is still installed.
    releaseFromGrid(slave->parentWidget(), slave);
    Packer* p = packerOf(slave->parentWidget());
    if (!p)
        return false;
    p->pack(slave, options);
    return true;
}

void packForget(QWidget* slave)
{
    if (!slave || !slave->parentWidget())
        return;
    if (auto* p = qobject_cast<Packer*>(slave->parentWidget()->layout()))
        p->forget(slave);
}

std::optional<PackInfo> packInfo(const QWidget* slave)
{
    if (!slave || !slave->parentWidget())
        return std::nullopt;
    // Only looks: asking about a slave does not create a packer for its master.
    const auto* p = qobject_cast<const Packer*>(slave->parentWidget()->layout());
    if (!p)
        return std::nullopt;
    const auto o = p->options(slave);
    if (!o)
        return std::nullopt;
    return PackInfo{*o, slave->parentWidget()};
}

// ---------------------------------------------------------------------------------------
// Grid

namespace {

// Name of the dynamic property in which a removed widget carries its own grid options until it is
// restored.
constexpr const char* kGridRemembered = "vornGridRemembered";

// A grid cell's padding: the item asks for its widget's size plus the padding and
// places the widget inside it.
class PaddedItem : public QWidgetItem {
public:
    PaddedItem(QWidget* w, const GridOptions& o) : QWidgetItem(w), options(o) {}

    QSize sizeHint() const override { return grow(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return grow(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override
    {
        const QSize m = QWidgetItem::maximumSize();
        // An unlimited maximum is already at QLAYOUTSIZE_MAX, so adding padding must not take it
        // past that.
        return {std::min(QLAYOUTSIZE_MAX, m.width() + options.padx.total()),
                std::min(QLAYOUTSIZE_MAX, m.height() + options.pady.total())};
    }
    void setGeometry(const QRect& r) override
    {
        // The padding comes off first, so the item's alignment works within the inner rectangle.
        QWidgetItem::setGeometry(
            r.adjusted(options.padx.before, options.pady.before, -options.padx.after, -options.pady.after));
    }
    bool hasHeightForWidth() const override { return false; }

    GridOptions options;

private:
    QSize grow(QSize s) const { return s + QSize(options.padx.total(), options.pady.total()); }
};

QGridLayout* gridOf(QWidget* master, bool create)
{
    if (!master)
        return nullptr;
    if (!master->layout()) {
        // Queries pass create as false and so neither install a layout nor warn about a different
        // one.
        if (!create)
            return nullptr;
        auto* g = new QGridLayout(master);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(0);
        return g;
    }
    auto* g = qobject_cast<QGridLayout*>(master->layout());
    if (!g && create)
        qWarning("cannot use grid inside %s: it has another layout", qPrintable(master->objectName()));
    return g;
}

PaddedItem* findItem(QGridLayout* g, const QWidget* w, int* index = nullptr)
{
    if (!g)
        return nullptr;
    for (int i = 0; i < g->count(); ++i) {
        if (g->itemAt(i)->widget() == w) {
            // index is filled in before the cast, so a plain item gives null with a valid index.
            // Callers can tell that apart from an absent widget.
            if (index)
                *index = i;
            return dynamic_cast<PaddedItem*>(g->itemAt(i));
        }
    }
    return nullptr;
}

Qt::Alignment alignmentFor(const QString& sticky)
{
    const bool n = sticky.contains(QLatin1Char('n'));
    const bool s = sticky.contains(QLatin1Char('s'));
    const bool e = sticky.contains(QLatin1Char('e'));
    const bool w = sticky.contains(QLatin1Char('w'));
    Qt::Alignment a;
    // Opposite letters set no flag for their axis, which lets the widget fill the cell there. "we"
    // fills the width and centres vertically, "n" sits at the top and centres horizontally, and an
    // empty string centres both ways.
    if (!(e && w))
        a |= e ? Qt::AlignRight : (w ? Qt::AlignLeft : Qt::AlignHCenter);
    if (!(n && s))
        a |= n ? Qt::AlignTop : (s ? Qt::AlignBottom : Qt::AlignVCenter);
    return a;
}

// takeAt hands the item over, so it is deleted here; the widget lives on.
void takeOut(QGridLayout* g, int index) { delete g->takeAt(index); }

} // namespace

bool grid(QWidget* w, const GridOptions& options)
{
    if (!w)
        return false;
    // The counterpart of releaseFromGrid: a packer is dropped only when this widget is its sole
    // slave, otherwise gridOf refuses.
    if (auto* p = w->parentWidget() ? qobject_cast<Packer*>(w->parentWidget()->layout()) : nullptr;
        p && p->slaves() == QList<QWidget*>{w})
        delete p;
    QGridLayout* g = gridOf(w->parentWidget(), true);
    if (!g)
        return false;
    int index = -1;
    // The index test also catches a widget held by a plain item, so it is not entered in the grid
    // twice.
    if (findItem(g, w, &index) || index >= 0)
        takeOut(g, index);
    g->addItem(new PaddedItem(w, options), options.row, options.column, options.rowspan, options.columnspan,
               alignmentFor(options.sticky));
    // A new placement overrides the remembered one, so the old options cannot come back later.
    w->setProperty(kGridRemembered, QVariant());
    if (w->isHidden())
        w->show();
    return true;
}

std::optional<GridOptions> gridInfo(const QWidget* w)
{
    if (!w)
        return std::nullopt;
    if (PaddedItem* item = findItem(gridOf(w->parentWidget(), false), w))
        return item->options;
    return std::nullopt;
}

void gridRemove(QWidget* w)
{
    if (!w)
        return;
    QGridLayout* g = gridOf(w->parentWidget(), false);
    int index = -1;
    PaddedItem* item = findItem(g, w, &index);
    if (!item)
        return;
    // Saved before takeOut, which deletes the item holding the options.
    w->setProperty(kGridRemembered, QVariant::fromValue(item->options));
    takeOut(g, index);
    w->hide();
}

bool gridRestore(QWidget* w)
{
    if (!w)
        return false;
    // Already in the grid counts as success, and its present cell is kept.
    if (gridInfo(w))
        return true;
    const QVariant v = w->property(kGridRemembered);
    // A widget that was not removed through gridRemove has no cell to return to.
    if (!v.isValid())
        return false;
    return grid(w, v.value<GridOptions>());
}

} // namespace vorn::gui
