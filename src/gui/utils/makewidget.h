#pragma once
// Labelled widget groups: a plain frame holding one widget (with a caption label to its
// left for entries and comboboxes), handled as one thing through a WidgetWrapper.
// Placement (pack, grid, visible) reaches the group frame; everything else reaches the
// inner widget (operator->, widget(), setOption).
//
// Ownership: the Qt parent tree owns the frames and widgets. A wrapper is a light handle,
// copied freely; copies share the placement state (mode, remembered pack options).

#include "gui/utils/frame.h"
#include "gui/utils/imagebutton.h"
#include "gui/utils/packer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace vorn::gui {

// A label that wraps its text at `wrapLength` pixels, like Tk's -wraplength: it is as
// wide as its longest line, never wider than the wrap length (a single glyph wider than
// it still shows). 0 means no wrapping.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapLabel(QWidget* parent = nullptr, int wrapLength = 0);
    void setWrapLength(int pixels);
    int wrapLength() const { return wrap_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

private:
    int wrap_ = 0;
};

// Width of `chars` average characters of w's font, Tk's unit for entry widths.
int charsToPixels(const QWidget* w, int chars);

namespace detail {

enum class PlaceMode { None, Pack, Grid };

struct WrapperState {
    bool ispacked = false;
    // Empty until the first hide in pack mode.
    std::optional<PackOptions> pack_kwargs;
    PlaceMode mode = PlaceMode::None;
};

void packGroup(QFrame* group, WrapperState& st, const PackOptions& options);
void gridGroup(QFrame* group, WrapperState& st, const GridOptions& options);
void visibleGroup(QFrame* group, WrapperState& st, bool state);

} // namespace detail

// Sets one option of a widget by name: "style", "state" ("normal", "disabled",
// "readonly"), "text" (labels). False, with a Qt warning, for an option the widget does
// not have or a value it does not take.
bool setWidgetOption(QWidget* w, const QString& name, const QVariant& value);

template <typename W>
class WidgetWrapper {
public:
    WidgetWrapper() = default;
    WidgetWrapper(QFrame* group, W* widget)
        : group_(group),
          widget_(widget),
          state_(std::make_shared<detail::WrapperState>())
    {
    }

    W* operator->() const { return widget_.data(); }
    W* widget() const { return widget_.data(); }
    QFrame* group() const { return group_.data(); }
    explicit operator bool() const { return !group_.isNull(); }

    // Pack mode from now on; the group frame is packed in its parent.
    void pack(const PackOptions& options = {})
    {
        if (state_)
            detail::packGroup(group_, *state_, options);
    }
    // Grid mode from now on; the group frame is gridded in its parent.
    void grid(const GridOptions& options = {})
    {
        if (state_)
            detail::gridGroup(group_, *state_, options);
    }
    // Hides the group, or shows it again with its remembered placement (pack mode: at the
    // end of the parent's packing order). No effect on a group never placed.
    void visible(bool state)
    {
        if (state_)
            detail::visibleGroup(group_, *state_, state);
    }

    // Option setting by name, reaching the inner widget.
    bool setOption(const QString& name, const QVariant& value) { return setWidgetOption(widget_, name, value); }

    bool isPacked() const { return state_ && state_->ispacked; }
    std::optional<PackOptions> packKwargs() const { return state_ ? state_->pack_kwargs : std::nullopt; }
    detail::PlaceMode mode() const { return state_ ? state_->mode : detail::PlaceMode::None; }

private:
    QPointer<QFrame> group_;
    QPointer<W> widget_;
    std::shared_ptr<detail::WrapperState> state_;
};

// Caption at (0,0) with 10 pixels on its right, combobox `combobox_width` characters wide
// at (0,1).
WidgetWrapper<QComboBox> make_combobox(const QString& title, QWidget* parent, int combobox_width);
// Caption as for make_combobox, single-line entry `edit_width` characters wide at (0,1).
WidgetWrapper<QLineEdit> make_edit(const QString& title, QWidget* parent, int edit_width);
// An empty label (a WrapLabel) wrapping at `line_max_width` pixels.
WidgetWrapper<QLabel> make_label(QWidget* parent, int line_max_width);
WidgetWrapper<QCheckBox> make_checkbox(const QString& title, QWidget* parent);
WidgetWrapper<QPushButton> make_button(const QString& title, QWidget* parent);
// An ImageButton of width x height showing the placeholders yellow, red, magenta
// (64 x 64 opaque) until real images are set.
WidgetWrapper<ImageButton> make_imgbtn(QWidget* parent, int width, int height);
// A bare frame `w` pixels wide, not wrapped.
Frame* make_blank(QWidget* parent, int w);

} // namespace vorn::gui
