#pragma once
// Checks of typed text. The *InputValidate checks run on every edit with the prospective
// text, so they let incomplete text through; the *FullValidate checks accept only a
// complete value. The address and port checks are the link's own grammar
// (core/link/net/endpoint.h): digits of any script, leading zeros, any length.

#include <QString>

namespace vorn::tools {

bool IPV4InputValidate(const QString& ipstr);
bool IPV4FullValidate(const QString& ipstr);
bool IPPORTInputValidate(const QString& portstr);
bool IPPORTFullValidate(const QString& portstr);
// Refuses only the nine characters Windows forbids in a file name: \ / : * ? " < > |
bool FileNameInputValidate(const QString& filenamestr);
// Every Unicode decimal digit replaced by its ASCII digit; other characters stay. A typed
// port goes into the settings file in this form.
QString AsciiDigits(const QString& text);

} // namespace vorn::tools
