#pragma once
#include <QString>
#include <QtGlobal>

// Moves data-connection bytes straight through a connected socket's descriptor with send(2)
// and recv(2), past Qt's buffers: one copy less per byte, so transfers keep pace with the
// fastest command-line clients. Waits with poll(2); nothing moving for timeoutSeconds raises
// EFtpTimeout. what names the transfer in error texts. (sendfile(2) was measured as well and
// was slower on loopback.)
class TFtpSocketIo {
public:
    // Sends everything; a connection the server has closed raises EFtpNetworkError (never
    // SIGPIPE).
    static void Send(qintptr socket, const char* data, qint64 size, int timeoutSeconds, const QString& what);
    // Receives what is there (waiting for the first byte); 0 when the server has ended the data
    // (a reset counts as an end too: the server's reply on the control connection tells the
    // outcome).
    static qint64 Receive(qintptr socket, char* buffer, qint64 maxSize, int timeoutSeconds,
                          const QString& what);
    // Ends the sending side, reads and drops whatever still comes until the peer closes (or
    // timeoutSeconds pass without that), then closes the descriptor. Never raises.
    static void CloseAfterPeer(qintptr socket, int timeoutSeconds);
};
