// Draws the artwork that the resource pack carries: the VORN logo (an oscilloscope screen
// with a green trace) as an ICO and two PNGs, and the four states of the refresh button.
//
// The images under src/resource/images are committed and are what the build packs. After
// changing this file, redraw them and commit the result:
//     cmake --build <build dir> --target vorn_artwork
#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

QImage blank(int size)
{
    // A new QImage holds undefined pixels, so the fill is needed before anything is painted over
    // it.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The logo is designed on a 256 grid; small sizes drop detail and keep lines visible.
QImage drawLogo(int size)
{
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Converts grid units to pixels: 1 at size 256, 0.0625 at 16. Sizes 16 and 32 count as small,
    // 48 does not.
    const double s = size / 256.0;
    const bool small = size < 48;

    const QRectF body(6 * s, 18 * s, 244 * s, 220 * s);
    QLinearGradient bodyFill(body.topLeft(), body.bottomLeft());
    bodyFill.setColorAt(0, QColor(0x4a, 0x55, 0x62));
    bodyFill.setColorAt(1, QColor(0x23, 0x29, 0x31));
    p.setPen(Qt::NoPen);
    p.setBrush(bodyFill);
    p.drawRoundedRect(body, 28 * s, 28 * s);

    // The larger sizes leave 52 units below the screen for the controls; small ones have none, so
    // the screen gets an even margin of 22.
    const QRectF screen =
        small ? body.adjusted(22 * s, 22 * s, -22 * s, -22 * s) : body.adjusted(20 * s, 20 * s, -20 * s, -52 * s);
    QLinearGradient screenFill(screen.topLeft(), screen.bottomLeft());
    screenFill.setColorAt(0, QColor(0x0d, 0x33, 0x2a));
    screenFill.setColorAt(1, QColor(0x04, 0x16, 0x11));
    p.setBrush(screenFill);
    p.drawRoundedRect(screen, 10 * s, 10 * s);

    if (!small) {
        // Graticule: 8 by 6 divisions, centre lines stronger.
        for (int i = 1; i < 8; ++i) {
            const double x = screen.left() + screen.width() * i / 8;
            // Below size 128 two units are less than a pixel, and the minimum keeps the line at
            // one.
            p.setPen(QPen(QColor(0x3c, 0x8c, 0x74, i == 4 ? 150 : 70), std::max(1.0, 2 * s)));
            p.drawLine(QPointF(x, screen.top()), QPointF(x, screen.bottom()));
        }
        for (int j = 1; j < 6; ++j) {
            const double y = screen.top() + screen.height() * j / 6;
            p.setPen(QPen(QColor(0x3c, 0x8c, 0x74, j == 3 ? 150 : 70), std::max(1.0, 2 * s)));
            p.drawLine(QPointF(screen.left(), y), QPointF(screen.right(), y));
        }
        // Two knobs and a button row under the screen.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9a, 0xa6, 0xb2));
        // Halfway down the strip under the screen: at size 256 the screen ends at 186 and the body
        // at 238, so the row lies at 212.
        const double row = screen.bottom() + 26 * s;
        p.drawEllipse(QPointF(body.right() - 40 * s, row), 12 * s, 12 * s);
        p.drawEllipse(QPointF(body.right() - 76 * s, row), 12 * s, 12 * s);
        p.setBrush(QColor(0x2e, 0xc4, 0x6a));
        p.drawRoundedRect(QRectF(body.left() + 24 * s, row - 6 * s, 40 * s, 12 * s), 4 * s, 4 * s);
    }

    // The trace: a damped sine, drawn twice for a phosphor glow.
    QPainterPath trace;
    const QRectF area = screen.adjusted(6 * s, 8 * s, -6 * s, -8 * s);
    constexpr int kSteps = 120;
    for (int k = 0; k <= kSteps; ++k) {
        const double t = double(k) / kSteps;
        // One and a half cycles whose height falls off to the right. At t = 1/6 the sine is 1 and
        // the damping 0.82, so at size 256 the curve stands about 54 pixels above the centre line;
        // y is subtracted below because image rows count downwards.
        const double y = std::sin(t * 3 * std::numbers::pi) * std::exp(-1.2 * t);
        const QPointF pt(area.left() + t * area.width(), area.center().y() - y * area.height() / 2);
        k == 0 ? trace.moveTo(pt) : trace.lineTo(pt);
    }
    // Without this the path would be filled with the brush left from the shapes above.
    p.setBrush(Qt::NoBrush);
    // Seven units are only 0.44 pixels at size 16, so the minimum of 1.6 applies there; at 48 they
    // come to 1.31 and the scaled width wins.
    const double width = std::max(small ? 1.6 : 1.2, 7 * s);
    // The wide translucent stroke goes first, so that the sharp one lies on top.
    p.setPen(QPen(QColor(0x5b, 0xff, 0x8a, 70), width * 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(trace);
    p.setPen(QPen(QColor(0x9d, 0xff, 0x7a), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(trace);
    return image;
}

struct ButtonLook {
    QColor arrow;
    QColor halo; // transparent for none
    QPointF shift;
};

// A clockwise circular arrow on a 24 x 24 canvas.
QImage drawRefresh(const ButtonLook& look)
{
    QImage image = blank(24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves halo and arrow together, since both are drawn after it.
    p.translate(look.shift);
    const QPointF centre(12, 12);
    if (look.halo.alpha() != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.halo);
        p.drawEllipse(centre, 11.5, 11.5);
    }

    constexpr double radius = 7.0;
    constexpr double startDeg = 60;
    constexpr double sweepDeg = -280; // clockwise
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // arcTo joins the arc to the current position with a line, so the path must first move to the
    // arc's start.
    arc.arcMoveTo(circle, startDeg);
    arc.arcTo(circle, startDeg, sweepDeg);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look.arrow, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arc);

    // Arrowhead at the end of the arc, pointing along the clockwise tangent.
    const double end = (startDeg + sweepDeg) * std::numbers::pi / 180;
    // Qt counts arc angles anticlockwise from three o'clock, so the arc ends at 60 - 280 = -220
    // degrees, the same as 140, at the upper left. The sine is subtracted because y grows
    // downwards, which puts this point near (6.6, 7.5).
    const QPointF tip0(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    const QPointF along(std::sin(end), std::cos(end));
    const QPointF out(std::cos(end), -std::sin(end));
    QPolygonF head;
    // The tip lies 4.2 ahead of the arc's end; the base, 7.6 wide, sits 0.6 behind it so that it
    // overlaps the stroke.
    head << tip0 + along * 4.2 << tip0 + out * 3.8 - along * 0.6 << tip0 - out * 3.8 - along * 0.6;
    p.setPen(Qt::NoPen);
    p.setBrush(look.arrow);
    p.drawPolygon(head);
    return image;
}

// The casts set the field width: a plain int or qint64 would go into the stream as 4 or 8 bytes.
void put16(QDataStream& out, int v) { out << quint16(v); }
void put32(QDataStream& out, qint64 v) { out << quint32(v); }

// A 32-bit BGRA DIB with its AND mask, bottom-up, as an ICO entry holds it.
QByteArray dibEntry(const QImage& image)
{
    const int n = image.width();
    // Mask rows hold one bit per pixel, padded to a multiple of 4 bytes: 48 pixels need 6 bytes
    // and take 8.
    const int maskStride = ((n + 31) / 32) * 4;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    put32(out, 40);
    put32(out, n);
    put32(out, 2 * n); // colour rows plus mask rows
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // BI_RGB
    // For size 48 this is 9216 bytes of colour and 384 of mask, 9600 in all.
    put32(out, qint64(n) * n * 4 + qint64(maskStride) * n);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            const QRgb px = image.pixel(x, y);
            out << quint8(qBlue(px)) << quint8(qGreen(px)) << quint8(qRed(px)) << quint8(qAlpha(px));
        }
    for (int y = n - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        // A set bit marks a fully transparent pixel, the leftmost pixel in the high bit: x = 10
        // sets 0x20 in byte 1. Partly transparent pixels stay clear and rely on the alpha byte.
        for (int x = 0; x < n; ++x)
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        // Raw, because << on a QByteArray would put a length before the data.
        out.writeRawData(row.constData(), int(row.size()));
    }
    return bytes;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 256 first (as PNG), so that a reader taking the first entry gets the largest image.
QByteArray icoFile(const QList<int>& sizes)
{
    QList<QByteArray> entries;
    // Encoded before the directory is written, because that needs each entry's length.
    for (const int size : sizes)
        entries.append(size == 256 ? pngBytes(drawLogo(size)) : dibEntry(drawLogo(size)));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, int(sizes.size()));
    // The first image follows the 6-byte header and one 16-byte directory record per size: 102 for
    // six sizes.
    qint64 offset = 6 + 16 * sizes.size();
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int dim = sizes[i] == 256 ? 0 : sizes[i]; // 0 stands for 256
        out << quint8(dim) << quint8(dim) << quint8(0) << quint8(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, entries[i].size());
        put32(out, offset);
        offset += entries[i].size();
    }
    // Same order and no gaps, as the offsets above assume.
    for (const QByteArray& entry : entries)
        out.writeRawData(entry.constData(), int(entry.size()));
    return bytes;
}

bool writeFile(const QDir& root, const QString& relative, const QByteArray& bytes)
{
    const QString path = root.filePath(relative);
    QFile file(path);
    // The folder comes first, since opening a file does not create it.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)
        || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: vorn_drawartwork IMAGES_DIR\n", stderr);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const ButtonLook normal{QColor(0x3d, 0x6b, 0x99), Qt::transparent, {0, 0}};
    const ButtonLook over{QColor(0x1e, 0x90, 0xff), QColor(0x1e, 0x90, 0xff, 45), {0, 0}};
    const ButtonLook pressed{QColor(0x0b, 0x3d, 0x7a), QColor(0x0b, 0x3d, 0x7a, 70), {0.8, 0.8}};
    const ButtonLook disabled{QColor(0xa6, 0xa6, 0xa6), Qt::transparent, {0, 0}};
    // The chain stops at the first failure: files already written stay, and the rest are not
    // attempted.
    const bool ok = writeFile(root, "logo/ico/logo.ico", icoFile({256, 128, 64, 48, 32, 16}))
                    && writeFile(root, "logo/png/logo_16.png", pngBytes(drawLogo(16)))
                    && writeFile(root, "logo/png/logo_64.png", pngBytes(drawLogo(64)))
                    && writeFile(root, "button/refresh_n.png", pngBytes(drawRefresh(normal)))
                    && writeFile(root, "button/refresh_o.png", pngBytes(drawRefresh(over)))
                    && writeFile(root, "button/refresh_p.png", pngBytes(drawRefresh(pressed)))
                    && writeFile(root, "button/refresh_d.png", pngBytes(drawRefresh(disabled)));
    return ok ? 0 : 1;
}
