#pragma once
// A push button drawn only with pictures: one image per state (normal, over, pressed,
// disabled). The images are scaled when they or the size change, never in a pointer
// handler. Disable it with QWidget::setEnabled(false) (the toolkit's state "disabled"):
// it then shows the disabled image and ignores the pointer; enabled again, it shows the
// image its handlers set last.

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QWidget>

#include <array>
#include <functional>

class QMouseEvent;

namespace vorn::gui {

class ImageButton : public QWidget {
    Q_OBJECT
public:
    enum State { Normal = 0, Over = 1, Pressed = 2, Disabled = 3 };
    using Callback = std::function<void(QMouseEvent*)>;

    // Starts with opaque magenta in every state and a callback that prints "onclick".
    explicit ImageButton(QWidget* master, int width = 16, int height = 16);

    // 1 image: all states; 2: normal, over; 3: normal, over, pressed; 4 or more: one per
    // state in order. A missing state takes image 0; a null image leaves its state as it
    // was; an empty list does nothing. The images are then scaled to the nominal size.
    void setImage(const QList<QImage>& imgs);
    // Resizes the button and rescales the images handed in (never earlier scaled copies).
    void setSize(int width, int height);
    // An empty function is ignored and the previous callback stays.
    void onClick(Callback onclick);

    QSize nominalSize() const { return nominal_; }
    // The image the button shows now (the disabled one while disabled).
    State shownState() const;
    QPixmap displayImage(State s) const { return icon_[s]; }
    QImage rawImage(State s) const { return icon_raw_[s]; }

    QSize sizeHint() const override { return canvas_; }
    QSize minimumSizeHint() const override { return canvas_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setImageState(int index, const QImage& img);
    void show_(State s);

    QSize nominal_;
    QSize canvas_;
    std::array<QImage, 4> icon_raw_;
    std::array<QPixmap, 4> icon_;
    State item_ = Normal; // what the handlers or setSize set last
    Callback onclick_;
};

} // namespace vorn::gui
