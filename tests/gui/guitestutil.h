#pragma once
// Helpers for widget tests: settle pending layout work, read pixels, send pointer events.

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QWidget>

namespace vorn::test {

// Shows the window holding `w` and runs the posted layout requests, without waiting.
// The pointer is parked off screen first, so that showing sends no enter event.
inline void settle(QWidget* w)
{
    QCursor::setPos(5000, 5000);
    w->window()->show();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

inline QColor pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

inline QRgb rgb(QWidget* w, int x, int y) { return pixel(w, x, y).rgb() & 0xffffffu; }

inline void sendEnter(QWidget* w)
{
    const QPointF p(1, 1);
    QEnterEvent e(p, p, w->mapToGlobal(p));
    QApplication::sendEvent(w, &e);
}

inline void sendLeave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Geometry of `w` in the coordinates of `ancestor`.
inline QRect rectIn(const QWidget* w, const QWidget* ancestor)
{
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

} // namespace vorn::test
