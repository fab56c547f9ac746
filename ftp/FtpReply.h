#pragma once
#include <QString>
#include <QStringList>

// One complete server reply (RFC 959 4.2): the code and the text of each line without the
// code prefix. FormattedReply() gives the lines as the server sent them, joined by CR LF.
struct TFtpReply {
    int Code = 0;
    QStringList Text;      // text of each line, code and separator removed
    QStringList RawLines;  // the lines as received (decoded), without line ends

    QString FormattedReply() const { return RawLines.join(QStringLiteral("\r\n")); }
    QString JoinedText() const { return Text.join(QStringLiteral("\r\n")); }
    bool IsEmpty() const { return Code == 0 && RawLines.isEmpty(); }
};
