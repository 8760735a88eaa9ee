#pragma once
// Named widget styles in the manner of Tk's themed styles, in one table for the whole
// process. A widget carries the name of its style (apply()); its look follows the table:
//   background / foreground  -> a Frame paints its background itself; other widgets get
//                               it in their palette (Window and text roles) and fill it;
//   borderwidth + relief     -> drawn by Frame (frame.h) in the foreground colour;
//   map "indicatorcolor"     -> a check box indicator filled with the colour of the
//                               first matching state ("selected", "pressed", "!x", ...);
//   layoutWithoutFocus()     -> the widget draws no focus ring.
// The last two are realised by one QProxyStyle put on the widgets that need it.

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QWidget;
class QStyle;

namespace vorn::gui {

struct StyleOptions {
    std::optional<QColor> foreground;
    std::optional<QColor> background;
    std::optional<int> borderwidth;
    std::optional<QString> relief; // "flat", "solid", ...
};

// One entry of a state map: states such as "selected", "pressed" or
// "pressed !selected", and the value used when the widget is in that state.
struct StateValue {
    QString state;
    QColor value;
};

// Everything known about one style name.
struct StyleLook {
    StyleOptions options;
    QList<StateValue> indicatorcolor;
    bool focusRing = true;
};

// Tk's colour names where they differ from Qt's (SVG) ones: Tk's "grey" is X11 grey.
QColor tkColor(const QString& name);

// A handle on the process's one style table: every AppStyleRegistry, wherever it was
// made, reads and changes the same styles.
class AppStyleRegistry {
public:
    AppStyleRegistry() = default;

    // Sets (merges) options of a style and so defines it.
    void configure(const QString& style, const StyleOptions& options);
    // Sets the state map of one option. Only "indicatorcolor" is drawn and kept; the
    // window maps a background only on a style that no widget carries.
    void map(const QString& style, const QString& option, const QList<StateValue>& states);
    // Gives the style an element layout without the focus element.
    void layoutWithoutFocus(const QString& style);

    // The look of a style; an undefined name has the toolkit's default look.
    StyleLook lookup(const QString& style) const;

    // Gives `w` the style `style` (Tk's "-style" option). An undefined name is kept on the
    // widget, which then draws with the default look until the style is defined and
    // applied again.
    static void apply(QWidget* w, const QString& style);
    static QString styleOf(const QWidget* w);

    // The proxy style put on widgets whose style changes indicators or focus rings.
    static QStyle* proxyStyle();
};

} // namespace vorn::gui
