/*
 * A frame that reports a fixed or content-driven size to its parent's layout and paints its
 * background and border from the style attached to it. The style is looked up at each paint, so a
 * changed style shows at the next repaint.
 */
#include "gui/utils/frame.h"

#include "gui/utils/packer.h"
#include "gui/utils/styles.h"

#include <QPainter>

namespace vorn::gui {

Frame::Frame(QWidget* parent, QSize configured) : QFrame(parent), configured_(configured)
{
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
}

QSize Frame::sizeHint() const
{
    const QLayout* l = layout();
    // A layout whose items are all hidden counts as empty too.
    if (!l || l->isEmpty())
        return configured_;
    if (const auto* p = qobject_cast<const Packer*>(l); p && !p->propagate())
        return configured_;
    return QFrame::sizeHint();
}

// Lets a parent layout squeeze the frame below what its content needs.
QSize Frame::minimumSizeHint() const { return {0, 0}; }

void Frame::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const StyleOptions o = AppStyleRegistry().lookup(AppStyleRegistry::styleOf(this)).options;
    QPainter p(this);
    if (o.background)
        p.fillRect(rect(), *o.background);
    const int bw = o.borderwidth.value_or(0);
    const QString relief = o.relief.value_or(QStringLiteral("flat"));
    if (bw <= 0 || relief == QLatin1String("flat"))
        return;
    const QColor c = o.foreground.value_or(QColor(Qt::black));
    const QRect r = rect();
    // Drawn as bands so any width gives exact pixels.
    p.fillRect(QRect(r.left(), r.top(), r.width(), bw), c);
    // QRect::bottom() is the last row inside: with height 20 and width 2 it is 19, so the band
    // starts at 18.
    p.fillRect(QRect(r.left(), r.bottom() - bw + 1, r.width(), bw), c);
    p.fillRect(QRect(r.left(), r.top(), bw, r.height()), c);
    p.fillRect(QRect(r.right() - bw + 1, r.top(), bw, r.height()), c);
}

} // namespace vorn::gui
