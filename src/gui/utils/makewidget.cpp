/*
 * Builds small widget groups and carries out what their wrappers ask for. Each factory makes a
 * frame with a tight grid, puts the caption, if there is one, in column 0 and the widget in the
 * next free column, and returns a wrapper of both. Later placement calls act on the frame and
 * record in the shared WrapperState which manager was used, so that hiding and showing can go back
 * to the same one. Widths given in characters are turned into pixels once, from the font at
 * creation.
 */
#include "gui/utils/makewidget.h"

#include "gui/utils/styles.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QStyle>

#include <algorithm>
#include <climits>

namespace vorn::gui {

// ---------------------------------------------------------------------------------------
// WrapLabel

WrapLabel::WrapLabel(QWidget* parent, int wrapLength) : QLabel(parent) { setWrapLength(wrapLength); }

void WrapLabel::setWrapLength(int pixels)
{
    wrap_ = pixels;
    // QLabel has to wrap when painting too, or the text would not match the size measured in
    // sizeHint.
    setWordWrap(pixels > 0);
    updateGeometry();
}

QSize WrapLabel::sizeHint() const
{
    if (wrap_ <= 0)
        return QLabel::sizeHint();
    // Polishing can change the font, so it must come before the text is measured.
    ensurePolished();
    const QFontMetrics fm(font());
    // The height limit is only there to be out of reach; a quarter of INT_MAX leaves room for
    // coordinate sums. A text that wraps to lines of 130 and 90 pixels within 200 gives a width of
    // 130.
    const QRect r =
        fm.boundingRect(QRect(0, 0, wrap_, INT_MAX / 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
    const QMargins m = contentsMargins();
    const int w = std::max(r.width(), text().isEmpty() ? 0 : 1);
    // An empty label keeps the height of one line, so the row does not jump when text arrives.
    const int h = std::max(r.height(), fm.height());
    return {w + m.left() + m.right() + 2 * margin(), h + m.top() + m.bottom() + 2 * margin()};
}

QSize WrapLabel::minimumSizeHint() const { return wrap_ > 0 ? sizeHint() : QLabel::minimumSizeHint(); }

// Tk measures entry and combobox widths in widths of the digit zero.
int charsToPixels(const QWidget* w, int chars)
{
    return chars * QFontMetrics(w->font()).horizontalAdvance(QLatin1Char('0'));
}

namespace {

void setCharWidth(QLineEdit* e, int chars)
{
    // Qt's own hint holds 17 'x' of text; keep its frame and margins, change the text.
    e->setMinimumWidth(0);
    e->setMaximumWidth(QWIDGETSIZE_MAX);
    // With a hint of 142 and an 'x' of 7 pixels, 142 - 119 leaves 23 for the frame; 20 digits of 7
    // pixels then give 163.
    const int frame = e->sizeHint().width() - 17 * QFontMetrics(e->font()).horizontalAdvance(QLatin1Char('x'));
    e->setFixedWidth(charsToPixels(e, chars) + std::max(frame, 0));
}

void setCharWidth(QComboBox* cb, int chars)
{
    // Tk's combobox adds only its frame, a little padding and the arrow to the text;
    // Qt's own size hint adds more and would crowd the fixed-width link row.
    const QStyle* st = cb->style();
    const int frame = st->pixelMetric(QStyle::PM_ComboBoxFrameWidth, nullptr, cb);
    const int arrow = st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, cb);
    // The frame counts on both sides: 12 digits of 7 pixels, a frame of 1 and an arrow of 16 give
    // 84 + 2 + 4 + 16 = 106.
    cb->setFixedWidth(charsToPixels(cb, chars) + 2 * frame + 4 + arrow);
}

// A plain group frame that places its content with the grid manager.
Frame* newGroup(QWidget* parent)
{
    auto* group = new Frame(parent);
    auto* g = new QGridLayout(group);
    // Without these zeros the style's default margins and spacing would make the group larger than
    // its content.
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(0);
    return group;
}

// A group with its caption label at row 0, column 0 and 10 pixels on its right.
Frame* newCaptionedGroup(const QString& title, QWidget* parent)
{
    Frame* group = newGroup(parent);
    grid(new QLabel(title, group), {0, 0, Pad(0, 10)});
    return group;
}

// Column 1 stands beside a caption, column 0 is for groups without one.
template <typename W>
WidgetWrapper<W> placed(QFrame* group, W* widget, int column)
{
    grid(widget, {0, column});
    return {group, widget};
}

bool setState(QWidget* w, const QString& state)
{
    const bool disabled = state == QLatin1String("disabled");
    const bool readonly = state == QLatin1String("readonly");
    // An unknown state is refused before anything on the widget changes.
    if (!disabled && !readonly && state != QLatin1String("normal"))
        return false;
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // Disabling leaves editability as it is. For a combobox "readonly" means choosing from the
        // list only, while "normal" also allows typing.
        if (!disabled)
            cb->setEditable(!readonly);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (!disabled)
            e->setReadOnly(readonly);
    } else if (readonly) {
        // Other widgets have no read-only mode, so they refuse it and keep their enabled state.
        return false;
    }
    w->setEnabled(!disabled);
    return true;
}

} // namespace

bool setWidgetOption(QWidget* w, const QString& name, const QVariant& value)
{
    if (!w)
        return false;
    bool ok = false;
    if (name == QLatin1String("style")) {
        AppStyleRegistry::apply(w, value.toString());
        ok = true;
    } else if (name == QLatin1String("state")) {
        ok = setState(w, value.toString());
    } else if (name == QLatin1String("text")) {
        if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setText(value.toString());
            ok = true;
        }
    }
    if (!ok)
        qWarning("option %s not set on %s", qPrintable(name), w->metaObject()->className());
    return ok;
}

// ---------------------------------------------------------------------------------------
// Wrapper placement

namespace detail {

void packGroup(QFrame* group, WrapperState& st, const PackOptions& options)
{
    // The state changes only after the packer has accepted the group, so a refused call leaves the
    // former mode in force.
    if (!group || !vorn::gui::pack(group, options))
        return;
    st.mode = PlaceMode::Pack;
    st.ispacked = true;
}

void gridGroup(QFrame* group, WrapperState& st, const GridOptions& options)
{
    if (!group || !vorn::gui::grid(group, options))
        return;
    st.mode = PlaceMode::Grid;
}

void visibleGroup(QFrame* group, WrapperState& st, bool state)
{
    if (!group)
        return;
    // The two managers remember differently: gridRemove stores the options on the group itself,
    // while pack mode keeps them in the shared state.
    switch (st.mode) {
    case PlaceMode::None:
        return;
    case PlaceMode::Grid:
        if (state)
            gridRestore(group);
        else
            gridRemove(group);
        return;
    case PlaceMode::Pack:
        if (state) {
            // No remembered options and already packed: Tk leaves it in place.
            const bool inPlace = !st.pack_kwargs && packInfo(group);
            if (!inPlace && !vorn::gui::pack(group, st.pack_kwargs.value_or(PackOptions{})))
                return;
            st.ispacked = true;
        } else if (st.ispacked) {
            const auto info = packInfo(group);
            if (!info)
                return; // not managed by the packer now: leave everything as it is
            // Copied before packForget, which discards the packer's own record of them.
            st.pack_kwargs = info->options;
            packForget(group);
            st.ispacked = false;
        }
        return;
    }
}

} // namespace detail

// ---------------------------------------------------------------------------------------
// Factories

WidgetWrapper<QComboBox> make_combobox(const QString& title, QWidget* parent, int combobox_width)
{
    Frame* group = newCaptionedGroup(title, parent);
    auto* cb = new QComboBox(group);
    setCharWidth(cb, combobox_width);
    return placed(group, cb, 1);
}

WidgetWrapper<QLineEdit> make_edit(const QString& title, QWidget* parent, int edit_width)
{
    Frame* group = newCaptionedGroup(title, parent);
    auto* edit = new QLineEdit(group);
    setCharWidth(edit, edit_width);
    return placed(group, edit, 1);
}

WidgetWrapper<QLabel> make_label(QWidget* parent, int line_max_width)
{
    Frame* group = newGroup(parent);
    // The wrapper is typed as QLabel, so callers see a plain label while the size hints come from
    // WrapLabel.
    return placed<QLabel>(group, new WrapLabel(group, line_max_width), 0);
}

WidgetWrapper<QCheckBox> make_checkbox(const QString& title, QWidget* parent)
{
    Frame* group = newGroup(parent);
    return placed(group, new QCheckBox(title, group), 0);
}

WidgetWrapper<QPushButton> make_button(const QString& title, QWidget* parent)
{
    Frame* group = newGroup(parent);
    return placed(group, new QPushButton(title, group), 0);
}

WidgetWrapper<ImageButton> make_imgbtn(QWidget* parent, int width, int height)
{
    Frame* group = newGroup(parent);
    auto* button = new ImageButton(group, width, height);
    QList<QImage> placeholders;
    // Three pictures cover normal, over and pressed; setImage fills the disabled state with the
    // first one, yellow.
    for (const QColor& c : {QColor(255, 255, 0), QColor(255, 0, 0), QColor(255, 0, 255)}) {
        QImage img(64, 64, QImage::Format_RGBA8888);
        img.fill(c);
        placeholders.append(img);
    }
    button->setImage(placeholders);
    return placed(group, button, 0);
}

// With no layout inside, the frame's size hint is exactly this configured size.
Frame* make_blank(QWidget* parent, int w) { return new Frame(parent, QSize(w, 0)); }

} // namespace vorn::gui
