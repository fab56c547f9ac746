#pragma once
#include <QAbstractSocket>
#include <QString>

class TFtpWaitHook;

// Opens a TCP connection (control or data) within a time limit. Without a wait hook this is
// Qt's blocking connect. With one, the name is looked up on a helper thread and each address
// is tried in turn with the socket polled in short slices, the hook running in between, so
// that neither a slow name server nor a silent host stops the caller's thread for long.
class TFtpSocketConnector {
public:
    struct TResult {
        bool Connected = false;
        bool TimedOut = false;
        QString Reason; // why it failed, for error texts
    };
    static TResult Connect(QAbstractSocket& socket, const QString& host, quint16 port, int timeoutSeconds,
                           const TFtpWaitHook& wait);
};
