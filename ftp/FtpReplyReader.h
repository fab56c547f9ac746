#pragma once
#include <QByteArray>
#include <QList>

#include "ftp/FtpReply.h"

// Assembles server replies (RFC 959 4.2) from the bytes of the control connection, fed in
// pieces of any size. Single-line replies ("226 Done") and multi-line replies ("211-Features",
// any lines, "211 End") are supported; lines may end in CR LF or a lone LF. Anything that is
// not a reply (no three-digit code, an over-long line, a reply of too many lines) raises
// EFtpProtocolError. Knows nothing of sockets, so it can be tested and fuzzed on its own.
class TFtpReplyReader {
public:
    static constexpr qsizetype MaxLineLength = 64 * 1024;
    static constexpr int MaxReplyLines = 10000;
    static constexpr qsizetype MaxReplyBytes = 1024 * 1024;

    // Takes the next bytes; completed replies queue up for TakeReply.
    void Feed(const char* data, qsizetype size);
    void Feed(const QByteArray& bytes) { Feed(bytes.constData(), bytes.size()); }
    bool HasReply() const { return !FReady.isEmpty(); }
    // True when nothing has been received since the last reply was taken (no reply and no
    // part of one waiting).
    bool IsEmpty() const { return FReady.isEmpty() && FPartialLine.isEmpty() && FCurrent.Code == 0; }
    // The oldest completed reply; call only when HasReply().
    TFtpReply TakeReply();
    // Forgets everything received so far (after the connection was closed or reset).
    void Reset();

private:
    void AddLine(QByteArray line);
    void StartReply(const QByteArray& line);

    QByteArray FPartialLine;
    TFtpReply FCurrent;     // the reply being assembled (Code != 0 while it is open)
    QByteArray FCodePrefix; // "123" of the open multi-line reply
    qsizetype FCurrentBytes = 0;
    QList<TFtpReply> FReady;
};
