// Elsewhere than Windows: the same packed DIB handed to Qt's clipboard as an image, and
// Qt's desktop services for opening.
#include "osutils.h"

#include <QByteArray>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>
#include <QtEndian>

namespace vorn {
namespace {

std::uint32_t le32(std::string_view d, std::size_t at)
{
    return at + 4 <= d.size() ? qFromLittleEndian<quint32>(d.data() + at) : 0;
}

std::uint16_t le16(std::string_view d, std::size_t at)
{
    return at + 2 <= d.size() ? qFromLittleEndian<quint16>(d.data() + at) : 0;
}

// Qt reads BMP files, not bare DIBs: put a file header in front whose bits offset is
// where a packed DIB has its bits, right after the header, masks and colour table.
QImage imageFromPackedDib(std::string_view dib)
{
    const std::uint32_t headerSize = le32(dib, 0);
    const std::uint16_t bitCount = le16(dib, 14);
    const std::uint32_t compression = le32(dib, 16);
    const std::uint32_t clrUsed = le32(dib, 32);
    std::uint64_t offset = 14 + std::uint64_t{headerSize};
    if (headerSize == 40 && compression == 3) // BI_BITFIELDS masks follow a v1 header
        offset += 12;
    if (bitCount <= 8)
        offset += 4 * std::uint64_t{clrUsed ? clrUsed : (1u << bitCount)};

    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(static_cast<quint32>(14 + dib.size()), file.data() + 2);
    qToLittleEndian<quint32>(static_cast<quint32>(offset), file.data() + 10);
    file.append(dib.data(), static_cast<qsizetype>(dib.size()));
    return QImage::fromData(file, "BMP");
}

} // namespace

void BMPRawDataToClipBoard(std::string_view data)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw ClipboardError("no clipboard", 0);
    const QImage image = imageFromPackedDib(PackedDib(data));
    if (image.isNull())
        throw ClipboardError("the image cannot be placed on the clipboard", 0);
    clipboard->setImage(image);
}

void OpenFileInSystem(const std::filesystem::path& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(path.u16string())));
}

} // namespace vorn
