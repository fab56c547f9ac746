#pragma once
#include <QString>
#include <QtGlobal>

class TFtpWaitHook;

// Moves data-connection bytes straight through a connected socket's descriptor with send(2)
// and recv(2), past Qt's buffers: one copy less per byte, so transfers keep pace with the
// fastest command-line clients. Each call waits with poll(2) at most waitMs; the caller keeps
// the deadline, so that it can look at Qt's side of the socket between waits. (sendfile(2)
// was measured as well and was slower on loopback.)
class TFtpSocketIo {
public:
    // Sends as much as the socket takes, waiting at most waitMs whenever it is full; returns
    // the bytes sent (fewer than size, possibly 0, when a wait ended with the socket still
    // full). A connection the server has closed raises EFtpNetworkError (never SIGPIPE).
    static qint64 Send(qintptr socket, const char* data, qint64 size, int waitMs, const QString& what);
    // Receives what is there, waiting at most waitMs for the first byte: the byte count, 0 when
    // the server has ended the data, -1 when nothing came within waitMs. A reset connection
    // raises EFtpNetworkError: it may have cut the data short, whatever the server replies.
    static qint64 Receive(qintptr socket, char* buffer, qint64 maxSize, int waitMs, const QString& what);
    // Ends the sending side, reads and drops whatever still comes until the peer closes (or
    // timeoutSeconds pass without that), then closes the descriptor. Never raises, except
    // what the wait hook raises (the descriptor is closed then too).
    static void CloseAfterPeer(qintptr socket, int timeoutSeconds, const TFtpWaitHook& wait);
};
