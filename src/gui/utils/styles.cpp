#include "gui/utils/styles.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace vorn::gui {

namespace {

constexpr const char* kStyleProperty = "vornStyle";

QHash<QString, StyleLook>& table()
{
    static QHash<QString, StyleLook> t;
    return t;
}

StyleLook lookOf(const QWidget* w) { return w ? AppStyleRegistry().lookup(AppStyleRegistry::styleOf(w)) : StyleLook{}; }

// An unknown word counts as a state that is off, so "foo" never matches and "!foo" always holds.
bool hasState(QStyle::State st, const QString& name)
{
    if (name == QLatin1String("selected"))
        return st & QStyle::State_On;
    if (name == QLatin1String("pressed"))
        return st & QStyle::State_Sunken;
    if (name == QLatin1String("active"))
        return st & QStyle::State_MouseOver;
    if (name == QLatin1String("focus"))
        return st & QStyle::State_HasFocus;
    if (name == QLatin1String("disabled"))
        return !(st & QStyle::State_Enabled);
    if (name == QLatin1String("alternate"))
        return st & QStyle::State_NoChange;
    return false;
}

// Tk state words: every word must hold; "!word" must not.
bool matches(QStyle::State st, const QString& states)
{
    // An empty state string yields no words and so matches every state, which makes it usable as a
    // last, catch-all entry.
    const auto words = states.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const auto& word : words) {
        const bool negated = word.startsWith(QLatin1Char('!'));
        const bool on = hasState(st, negated ? word.mid(1) : word);
        // Catches both ways to fail: a plain word that is off and a negated word that is on. With
        // "pressed !selected" on a pressed, checked box, "pressed" passes, then "!selected" has
        // both flags true and the match fails.
        if (on == negated)
            return false;
    }
    return true;
}

class KitStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        const StyleLook look = lookOf(w);
        if (!look.focusRing && pe == PE_FrameFocusRect)
            return;
        if (pe == PE_IndicatorCheckBox && !look.indicatorcolor.isEmpty()) {
            // The first matching entry wins, so specific states must come before general ones.
            // When none matches, the base style draws its usual indicator.
            for (const auto& entry : look.indicatorcolor) {
                if (matches(opt->state, entry.state)) {
                    drawIndicator(entry.value, opt, p);
                    return;
                }
            }
        }
        withoutFocus(look, opt, [&](const QStyleOption* o) { QProxyStyle::drawPrimitive(pe, o, p, w); });
    }

    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        withoutFocus(lookOf(w), opt, [&](const QStyleOption* o) { QProxyStyle::drawControl(ce, o, p, w); });
    }

private:
    // Only button options are copied: they are all these widgets draw with, and a sliced
    // copy of another option kind would lose its data.
    template <typename Draw>
    static void withoutFocus(const StyleLook& look, const QStyleOption* opt, Draw draw)
    {
        // The option belongs to the caller and is const, so the focus flag is cleared on a stack
        // copy that lives only for the draw call. Focus rectangle options are copied too; other
        // kinds pass through with the flag still set.
        if (!look.focusRing && (opt->state & State_HasFocus)) {
            if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
                QStyleOptionButton copy(*b);
                copy.state &= ~State_HasFocus;
                draw(&copy);
                return;
            }
            if (const auto* f = qstyleoption_cast<const QStyleOptionFocusRect*>(opt)) {
                QStyleOptionFocusRect copy(*f);
                copy.state &= ~State_HasFocus;
                draw(&copy);
                return;
            }
        }
        draw(opt);
    }

    static void drawIndicator(const QColor& fill, const QStyleOption* opt, QPainter* p)
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        // A one-pixel outline extends one pixel past the rectangle's width and height, so a 13x13
        // indicator needs a 12x12 rectangle to stay inside its bounds.
        const QRect r = opt->rect.adjusted(0, 0, -1, -1);
        p->setPen(QColor(0x59, 0x59, 0x59));
        p->setBrush(fill);
        p->drawRect(r);
        if (opt->state & State_On) {
            // The tick, kept clear of the indicator's corners so the fill stays visible.
            QPen pen(Qt::black);
            pen.setWidth(2);
            p->setPen(pen);
            // For a 12x12 rectangle at the origin, the tick's box runs from (3, 3) to (9.6, 9),
            // and the stroke goes (3, 6), (5.64, 9), (9.6, 3).
            const QRectF c =
                QRectF(r).adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.2, -r.height() * 0.25);
            const QPointF pts[3] = {QPointF(c.left(), c.center().y()), QPointF(c.left() + c.width() * 0.4, c.bottom()),
                                    QPointF(c.right(), c.top())};
            p->drawPolyline(pts, 3);
        }
        p->restore();
    }
};

bool needsProxy(const StyleLook& look) { return !look.focusRing || !look.indicatorcolor.isEmpty(); }

} // namespace

QColor tkColor(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("grey") || n == QLatin1String("gray"))
        return QColor(0xbe, 0xbe, 0xbe);
    return QColor(name);
}

// Unset fields leave earlier values alone, so an option can be replaced here but not returned to
// unset.
void AppStyleRegistry::configure(const QString& style, const StyleOptions& options)
{
    auto& o = table()[style].options;
    if (options.foreground)
        o.foreground = options.foreground;
    if (options.background)
        o.background = options.background;
    if (options.borderwidth)
        o.borderwidth = options.borderwidth;
    if (options.relief)
        o.relief = options.relief;
}

// Replaces the whole list rather than merging. Other option names are ignored and create no table
// entry.
void AppStyleRegistry::map(const QString& style, const QString& option, const QList<StateValue>& states)
{
    if (option == QLatin1String("indicatorcolor"))
        table()[style].indicatorcolor = states;
}

void AppStyleRegistry::layoutWithoutFocus(const QString& style) { table()[style].focusRing = false; }

StyleLook AppStyleRegistry::lookup(const QString& style) const { return table().value(style); }

void AppStyleRegistry::apply(QWidget* w, const QString& style)
{
    if (!w)
        return;
    w->setProperty(kStyleProperty, style);
    const StyleLook look = AppStyleRegistry().lookup(style);
    const auto& o = look.options;

    // Frames paint their own background and border (frame.h): a palette would be
    // inherited by every child, and Tk's styles are not.
    const bool paintsItself = w->inherits("vorn::gui::Frame");
    if (!paintsItself && (o.background || o.foreground)) {
        // Starts from the application's palette, not the widget's current one, so a foreground
        // from the previous style does not linger when the new one sets only a background.
        QPalette pal = QApplication::palette(w);
        if (o.background)
            pal.setColor(QPalette::Window, *o.background);
        if (o.foreground) {
            pal.setColor(QPalette::WindowText, *o.foreground);
            pal.setColor(QPalette::Text, *o.foreground);
            pal.setColor(QPalette::ButtonText, *o.foreground);
        }
        w->setPalette(pal);
    } else {
        // A default palette sets no roles, so the widget goes back to inherited colours.
        w->setPalette(QPalette());
    }
    w->setAutoFillBackground(!paintsItself && o.background.has_value());

    // setStyle does not take ownership, so many widgets can share the one proxy. It is removed
    // only where it is the current style, leaving a style set elsewhere in place.
    if (needsProxy(look))
        w->setStyle(proxyStyle());
    else if (w->style() == proxyStyle())
        w->setStyle(nullptr);
    w->update();
}

QString AppStyleRegistry::styleOf(const QWidget* w) { return w ? w->property(kStyleProperty).toString() : QString(); }

QStyle* AppStyleRegistry::proxyStyle()
{
    // Owned by the application object, so it goes away with it and not before.
    static QPointer<KitStyle> style;
    // The pointer turns null when the application object deletes the style, so a later application
    // in the same process gets a new one.
    if (!style) {
        style = new KitStyle;
        style->setParent(qApp);
    }
    return style;
}

// Not in the header: only the tests, which build several windows in one process, need a
// clean table (tests/support/style_table.h).
void forgetEveryStyle() { table().clear(); }

} // namespace vorn::gui
