#pragma once
#include <QString>
#include <QtGlobal>

// Sends bytes straight on a connected socket's descriptor with send(2), past Qt's write buffer
// (one copy less per byte; uploads keep pace with the fastest command-line clients). Waits with
// poll(2) while the socket is full; a connection the server has closed raises EFtpNetworkError
// (without SIGPIPE), a socket that takes nothing for timeoutSeconds raises EFtpTimeout. what
// names the transfer in error texts. (sendfile(2) was measured too: slower on loopback.)
class TFtpSocketSender {
public:
    static void Send(qintptr socket, const char* data, qint64 size, int timeoutSeconds, const QString& what);
};
