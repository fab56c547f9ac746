#pragma once
#include <QString>

#include "ftp/FtpReply.h"

// Texts for error messages. Whatever came from the server or from a caller is made printable
// first: a NUL would cut a message short and a CR LF would forge a log line.
namespace FtpText {
// Control characters as visible escapes ("\r", "\n", "\x1B"); a tab becomes a blank.
QString Printable(const QString& text);
// A command as it may appear in an error text: the password masked, overlong text cut.
QString Shown(const QString& line);
// A reply on one printable line: "550 No such file".
QString ReplyText(const TFtpReply& reply);
// Raises EFtpInvalidArgument when text holds CR, LF or NUL; what names the command.
void CheckArgument(const QString& text, const QString& what);
} // namespace FtpText
