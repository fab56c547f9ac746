#pragma once
#include <QString>

#include "ftp/FtpReply.h"

// Texts for error messages and log lines, and the checks on what may go into a command.
// Whatever came from the server or from a caller is made printable first: a NUL would cut a
// message short and a CR LF would forge a log line.
namespace FtpText {
// True when the text holds CR, LF or NUL, which would end or split a command line.
bool HasLineBreakOrNul(const QString& text);
// Raises EFtpInvalidArgument when text holds CR, LF or NUL; what names the command.
void CheckArgument(const QString& text, const QString& what);
// Control characters as visible escapes: CR and LF as "\r" and "\n", every other control
// character (a tab and NUL included) and DEL as "\x" and two lower-case hex digits. The
// bidirectional formatting characters (right-to-left override and its kin), which make a name
// read differently from what it is, as "\u" and four lower-case hex digits.
QString Printable(const QString& text);
// A command as it may appear in an error text: the password masked, overlong text cut.
QString Shown(const QString& line);
// A reply on one printable line: "550 No such file".
QString ReplyText(const TFtpReply& reply);
// The text with every occurrence of the password shown as "****". Passwords shorter than
// four characters are left alone: masking them would garble ordinary words.
QString MaskPassword(const QString& text, const QString& password);
// "host:port"; an IPv6 address in brackets: "[::1]:21".
QString HostPort(const QString& host, quint16 port);
} // namespace FtpText
