#pragma once
// A themed frame: Tk's frame with a configured size (-width/-height) and a style name
// (styles.h) that gives its background and border.

#include <QFrame>
#include <QSize>

namespace vorn::gui {

// Without slaves, or when its packer's propagation is off, the frame asks for exactly
// its configured size; otherwise for what its slaves need. Its border (when the style
// has one) is painted over the content and takes no room from it, as in Tk.
class Frame : public QFrame {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent = nullptr, QSize configured = {});

    QSize configuredSize() const { return configured_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize configured_;
};

} // namespace vorn::gui
