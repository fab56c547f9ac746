#pragma once
#include <QDateTime>
#include <QString>

// Parsers for the texts of replies that carry values. Pure functions of the reply text (the
// first line, code removed), so they can be tested and fuzzed on their own; each answers false
// for a text it cannot use.

// 227 reply to PASV (RFC 959): "Entering Passive Mode (h1,h2,h3,h4,p1,p2)", parentheses
// optional. Only the port is taken: the data connection always goes to the control
// connection's peer, never to the address the server names.
[[nodiscard]] bool ParsePasvReply(const QString& text, quint16& port);

// 229 reply to EPSV (RFC 2428 3): "Entering Extended Passive Mode (|||port|)", where "|" may be
// any printable delimiter.
[[nodiscard]] bool ParseEpsvReply(const QString& text, quint16& port);

// 257 reply to PWD (RFC 959 appendix II): the text between the first double quote and the
// next single one; a doubled quote inside stands for one quote.
[[nodiscard]] bool ParsePwdReply(const QString& text, QString& directory);

// The byte count many servers announce in the 150 reply to RETR: "... (1234 bytes)".
[[nodiscard]] bool ParseAnnouncedSize(const QString& text, qint64& size);

// 213 reply to SIZE (RFC 3659 4): the size in bytes, digits only (surrounding spaces allowed).
[[nodiscard]] bool ParseSizeReply(const QString& text, qint64& size);

// 213 reply to MDTM (RFC 3659 3): "YYYYMMDDHHMMSS" with optional ".fraction", in UTC.
[[nodiscard]] bool ParseMdtmReply(const QString& text, QDateTime& time);
