#pragma once
#include <QByteArray>
#include <QString>

#include "ftp/FtpTypes.h"

// Converts between the bytes of names on the wire and QString without losing anything:
// valid UTF-8 decodes as usual, and every byte of an invalid sequence becomes the lone
// surrogate U+DC00 + byte (U+DC80 to U+DCFF), which Encode turns back into that byte. So a name that is not
// valid UTF-8 goes back to the server byte for byte as it came.
class TFtpNameCodec {
public:
    static QString Decode(const QByteArray& bytes);
    static QByteArray Encode(const QString& text, TFtpEncoding encoding = feUtf8);
};
