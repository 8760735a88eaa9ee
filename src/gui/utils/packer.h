#pragma once
// Tk-style geometry management for widgets: the packer (side, anchor, padding, fill,
// expand, propagation) as a QLayout, and grid placement on QGridLayout with a
// remove-and-restore that remembers a widget's cell and padding.
//
// A slave is always a direct child of its master. The free functions create the
// master's layout on first use; a master already holding another kind of layout is
// refused (false / nothing, with a Qt warning), never silently converted.

#include <QGridLayout>
#include <QLayout>
#include <QList>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>

namespace vorn::gui {

enum class Side { Top, Bottom, Left, Right };
enum class Anchor { N, NE, E, SE, S, SW, W, NW, Center };
enum class Fill { None, X, Y, Both };

// Padding given as one number (both sides) or as (before, after): left/right for x,
// above/below for y.
struct Pad {
    int before = 0;
    int after = 0;
    constexpr Pad() = default;
    constexpr Pad(int both) : before(both), after(both) {} // NOLINT: implicit like Tk's "10"
    constexpr Pad(int b, int a) : before(b), after(a) {}
    constexpr int total() const { return before + after; }
    friend constexpr bool operator==(const Pad&, const Pad&) = default;
};

// Options of one packed slave, given in this order: {Side::Left, Anchor::W, {30, 10}}.
// ipadx/ipady are per side, as Tk reports them.
struct PackOptions {
    PackOptions(Side side_ = Side::Top, Anchor anchor_ = Anchor::Center, Pad padx_ = {}, Pad pady_ = {},
                Fill fill_ = Fill::None, bool expand_ = false, int ipadx_ = 0, int ipady_ = 0)
        : side(side_),
          anchor(anchor_),
          padx(padx_),
          pady(pady_),
          ipadx(ipadx_),
          ipady(ipady_),
          fill(fill_),
          expand(expand_)
    {
    }
    Side side = Side::Top;
    Anchor anchor = Anchor::Center;
    Pad padx;
    Pad pady;
    int ipadx = 0;
    int ipady = 0;
    Fill fill = Fill::None;
    bool expand = false;
    friend bool operator==(const PackOptions&, const PackOptions&) = default;
};

// What pack_info reports: the options plus the container ("in").
struct PackInfo {
    PackOptions options;
    QWidget* in = nullptr;
};

class Packer : public QLayout {
    Q_OBJECT
public:
    // Installs itself as master's layout (master must have none). Internal padding 0.
    explicit Packer(QWidget* master);
    ~Packer() override;

    // Packs `slave` (a child of the master) at the end of the packing order, or, when it
    // is packed here already, changes its options in place.
    void pack(QWidget* slave, const PackOptions& options);
    // Takes the slave out of the packing order and hides it. Unknown widgets are ignored.
    void forget(QWidget* slave);
    std::optional<PackOptions> options(const QWidget* slave) const;
    // Packed slaves in packing order.
    QList<QWidget*> slaves() const;

    // On: the master asks for the room its slaves need. Off: it keeps its own size.
    void setPropagate(bool on);
    bool propagate() const { return propagate_; }

    // The inner padding of the master: a left and right, b top and bottom.
    void setPadding(int a, int b);

    // What the slaves need, inner padding included, whatever the propagation.
    QSize requiredSize() const;

    // QLayout
    void addItem(QLayoutItem* item) override; // packed with default options
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Slave {
        QLayoutItem* item;
        PackOptions options;
    };
    // Plain numbers rather than a QRect: they may go negative while the master is smaller
    // than its padding.
    struct Area {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int& position(Qt::Orientation along) { return along == Qt::Horizontal ? x : y; }
        int& length(Qt::Orientation along) { return along == Qt::Horizontal ? width : height; }
    };
    int indexOf(const QWidget* w) const override;
    // Cuts slave `index`'s parcel off the side of the cavity, which shrinks by it.
    Area cutParcel(int index, Area& cavity) const;
    void place(const Slave& s, const Area& parcel) const;
    int expansion(Qt::Orientation along, int from, int cavity) const;
    // The slave's requested size along one axis, padding included.
    int outerSize(const Slave& s, Qt::Orientation along) const;
    QSize reqSize(const Slave& s) const;
    bool skipped(const Slave& s) const;

    QList<Slave> slaves_;
    bool propagate_ = true;
};

// Tk's pack, pack forget and pack info.
bool pack(QWidget* slave, const PackOptions& options = {});
void packForget(QWidget* slave);
std::optional<PackInfo> packInfo(const QWidget* slave);
// The master's packer, created when it has no layout; null when it has another one.
Packer* packerOf(QWidget* master);

// Grid placement, given in this order: {row, column, padx, pady, sticky}. sticky holds
// any of "nsew"; empty centres the widget in its cell.
struct GridOptions {
    GridOptions(int row_ = 0, int column_ = 0, Pad padx_ = {}, Pad pady_ = {}, QString sticky_ = {}, int rowspan_ = 1,
                int columnspan_ = 1)
        : row(row_),
          column(column_),
          rowspan(rowspan_),
          columnspan(columnspan_),
          padx(padx_),
          pady(pady_),
          sticky(std::move(sticky_))
    {
    }
    int row = 0;
    int column = 0;
    int rowspan = 1;
    int columnspan = 1;
    Pad padx;
    Pad pady;
    QString sticky;
    friend bool operator==(const GridOptions&, const GridOptions&) = default;
};

// Grids (or re-grids with new options) `w` in its parent's QGridLayout.
bool grid(QWidget* w, const GridOptions& options = {});
std::optional<GridOptions> gridInfo(const QWidget* w);
// Takes the widget out of the grid and hides it, remembering its options.
void gridRemove(QWidget* w);
// Grids a removed widget again with the options remembered by gridRemove; a widget
// still gridded is left alone. False when there is nothing to restore.
bool gridRestore(QWidget* w);

} // namespace vorn::gui

Q_DECLARE_METATYPE(vorn::gui::GridOptions)
