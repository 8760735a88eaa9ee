/*
 * Draws one of four prepared pixmaps according to the pointer and the enabled state. Source images
 * are kept apart from the scaled ones: setImage stores sources and calls setSize, which rebuilds
 * every pixmap, and painting then only copies one. Pointer handlers change item_ and ask for a
 * repaint, and a left release also runs the callback.
 */
#include "gui/utils/imagebutton.h"

#include "core/diag.h"
#include "gui/reporterrors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vorn::gui {

ImageButton::ImageButton(QWidget* master, int width, int height)
    : QWidget(master),
      nominal_(width, height),
      canvas_(width, height)
{
    setFocusPolicy(Qt::NoFocus);
    resize(canvas_);
    // At least one pixel each way, because an empty QImage is null and cannot be filled or scaled.
    QImage placeholder(std::max(width, 1), std::max(height, 1), QImage::Format_RGBA8888);
    placeholder.fill(QColor(255, 0, 255, 255));
    for (auto& raw : icon_raw_)
        raw = placeholder;
    setSize(width, height);
    onclick_ = [](QMouseEvent*) { diag::line("onclick"); };
}

// Changes the source only; the button shows it after setSize has rebuilt the pixmaps.
void ImageButton::setImageState(int index, const QImage& img)
{
    if (!img.isNull())
        icon_raw_[index] = img;
}

void ImageButton::setImage(const QList<QImage>& imgs)
{
    if (imgs.isEmpty())
        return;
    for (int i = 0; i < 4; ++i)
        setImageState(i, i < imgs.size() ? imgs[i] : imgs[0]);
    setSize(nominal_.width(), nominal_.height());
}

// Leaves nominal_ alone, so a later setImage returns the button to its nominal size.
void ImageButton::setSize(int width, int height)
{
    canvas_ = QSize(width, height);
    for (int i = 0; i < 4; ++i) {
        const QImage& raw = icon_raw_[i];
        icon_[i] = QPixmap::fromImage(
            raw.size() == canvas_ ? raw : raw.scaled(canvas_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    item_ = Normal;
    resize(canvas_);
    updateGeometry();
    update();
}

void ImageButton::onClick(Callback onclick)
{
    if (onclick)
        onclick_ = std::move(onclick);
}

// item_ does not take the value Disabled here, so enabling the button brings its earlier picture
// back.
ImageButton::State ImageButton::shownState() const { return isEnabled() ? item_ : Disabled; }

void ImageButton::show_(State s)
{
    item_ = s;
    update();
}

void ImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, icon_[shownState()]);
}

void ImageButton::enterEvent(QEnterEvent*)
{
    if (isEnabled())
        show_(Over);
}

void ImageButton::leaveEvent(QEvent*)
{
    if (isEnabled())
        show_(Normal);
}

void ImageButton::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled() && event->button() == Qt::LeftButton)
        show_(Pressed);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    // Set before the callback runs, so that a state the callback causes, such as Normal through
    // setSize, is kept.
    show_(Over);
    reportErrors("ImageButton callback failed", [&] { onclick_(event); });
}

} // namespace vorn::gui
