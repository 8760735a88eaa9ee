// Elsewhere than Windows: the same packed DIB handed to Qt's clipboard as an image, and
// Qt's desktop services for opening.
#include "osutils.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>

namespace vorn {

void BMPRawDataToClipBoard(std::string_view data)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw ClipboardError("no clipboard", 0);
    // The same packed DIB that Windows takes; Qt reads it only as a whole BMP file.
    const std::string file = BmpFileOfPackedDib(PackedDib(data));
    const QImage image = QImage::fromData(QByteArrayView(file.data(), static_cast<qsizetype>(file.size())), "BMP");
    if (image.isNull())
        throw ClipboardError("the image cannot be placed on the clipboard", 0);
    clipboard->setImage(image);
}

void OpenFileInSystem(const std::filesystem::path& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(path.u16string())));
}

} // namespace vorn
