#include "validateutils.h"

#include "core/digits.h"
#include "core/files/filename.h"
#include "core/link/net/endpoint.h"

namespace vorn::tools {

bool IPV4InputValidate(const QString& ipstr) { return link::net::isAddressPrefix(ipstr.toStdU32String()); }

bool IPV4FullValidate(const QString& ipstr) { return link::net::parseAddress(ipstr.toStdU32String()).has_value(); }

bool IPPORTInputValidate(const QString& portstr) { return link::net::isPortPrefix(portstr.toStdU32String()); }

bool IPPORTFullValidate(const QString& portstr) { return link::net::parsePort(portstr.toStdU32String()).has_value(); }

bool FileNameInputValidate(const QString& filenamestr)
{
    // The range test comes before the narrowing cast: without it U+013A would be cut to 0x3A, a
    // colon, and be refused.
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
    for (const char32_t c : text.toStdU32String()) {
        if (const auto digit = text::decimalDigitValue(c))
            out += QChar(u'0' + *digit);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace vorn::tools
