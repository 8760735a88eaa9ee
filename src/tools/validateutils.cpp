#include "validateutils.h"

#include "core/filename.h"

#include <QList>

namespace vorn::tools {
namespace {

// True when `text` is a non-empty run of decimal digits whose value is at most `max`.
bool isDigitStringUpTo(QStringView text, quint32 max)
{
    if (text.isEmpty())
        return false;
    // Code points, so that digits outside the BMP (surrogate pairs) count as one digit.
    const QList<uint> codePoints = text.toUcs4();
    quint64 value = 0;
    for (const uint cp : codePoints) {
        const auto c = char32_t(cp);
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            return false;
        value = value * 10 + quint64(QChar::digitValue(c));
        // Leading zeros keep the value at 0; stopping at the first excess means no overflow.
        if (value > max)
            return false;
    }
    return true;
}

bool isOctet(QStringView piece) { return isDigitStringUpTo(piece, 255); }
bool isPort(QStringView text) { return isDigitStringUpTo(text, 65535); }

} // namespace

bool IPV4InputValidate(const QString& ipstr)
{
    const auto pieces = QStringView(ipstr).split(u'.');
    if (pieces.size() > 4)
        return false;
    for (const auto piece : pieces)
        if (!piece.isEmpty() && !isOctet(piece))
            return false;
    return true;
}

bool IPV4FullValidate(const QString& ipstr)
{
    const auto pieces = QStringView(ipstr).split(u'.');
    if (pieces.size() != 4)
        return false;
    for (const auto piece : pieces)
        if (!isOctet(piece))
            return false;
    return true;
}

bool IPPORTInputValidate(const QString& portstr) { return portstr.isEmpty() || isPort(portstr); }

bool IPPORTFullValidate(const QString& portstr) { return isPort(portstr); }

bool FileNameInputValidate(const QString& filenamestr)
{
    for (const QChar c : filenamestr)
        if (c.unicode() < 0x80
            && files::kForbiddenNameChars.find(static_cast<char>(c.unicode())) != std::string_view::npos)
            return false;
    return true;
}

QString AsciiDigits(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (QChar::category(c) == QChar::Number_DecimalDigit)
            out += QChar(u'0' + QChar::digitValue(c));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace vorn::tools
