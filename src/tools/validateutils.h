#pragma once
// Checks of typed text. The *InputValidate checks run on every edit with the prospective
// text, so they let incomplete text through; the *FullValidate checks accept only a
// complete value. Digits are any Unicode decimal digits (category Nd), leading zeros are
// allowed and digit strings may be of any length.

#include <QString>

namespace vorn::tools {

bool IPV4InputValidate(const QString& ipstr);
bool IPV4FullValidate(const QString& ipstr);
bool IPPORTInputValidate(const QString& portstr);
bool IPPORTFullValidate(const QString& portstr);
// Refuses only the nine characters Windows forbids in a file name: \ / : * ? " < > |
bool FileNameInputValidate(const QString& filenamestr);
// The check a custom name must pass before a file is saved under it: the typing check, and
// nothing Windows cannot hold (a serial.ini moves between machines): a device name (CON,
// PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any letter case, with or without an extension),
// a trailing dot or space, or a control character.
bool FileNameSaveValidate(const QString& filenamestr);

// Every Unicode decimal digit replaced by its ASCII digit; other characters stay. Text
// that passed a check above reaches the link, the settings file and the socket layer in
// this form.
QString AsciiDigits(const QString& text);

} // namespace vorn::tools
