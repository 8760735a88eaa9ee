#pragma once
// An image file's pixels as Qt decodes them, in one format, so that a BMP and a PNG compare.

#include <QByteArrayView>
#include <QImage>

#include <string_view>

namespace vorn::test {

inline QImage qtPixels(std::string_view file)
{
    return QImage::fromData(QByteArrayView(file.data(), static_cast<qsizetype>(file.size())))
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace vorn::test
