#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What the scripted server does when a scripted command (or the connection, for the
// greeting) arrives. Fields left unset keep the default behaviour, so an action names only
// its fault.
struct TScriptedAction {
    std::optional<QByteArray> Reply; // sent exactly as given (add the CR LF yourself)
    bool Silence = false;            // never answer; later commands are still handled
    int DribbleMs = 0;               // send Reply one byte at a time, pausing this long between bytes
    int DelayMs = 0;                 // wait this long before answering
    bool Close = false;              // drop the control connection (after Reply, if any)
    QByteArray EndlessLine;          // when set: sent again and again, the reply never ends
    int EndlessIntervalMs = 0;       // pause between two endless lines
    QString PasvAddress;             // PASV: the address named in the 227 reply

    // Data commands (LIST, NLST, MLSD, RETR, STOR) without a Reply open a data connection.
    std::optional<QByteArray> Data;        // sent over the data connection
    std::optional<QByteArray> Preliminary; // reply before the transfer (default 150)
    std::optional<QByteArray> Final;       // reply after it (default 226, or 426 when dropped)
    int FinalDelayMs = 0;                  // wait this long after the data before the final reply
    qint64 DataDropAfter = -1;             // reset the data connection after this many bytes
    qint64 DataStallAfter = -1;            // stop sending after this many bytes, keep it open
    // After Data: DataPattern sent DataCount times, "%d" replaced by its number (0, 1, ...);
    // DataCount -1 sends it until the client goes away. Made by the server, so huge and
    // endless listings cost no script.
    QByteArray DataPattern;
    qint64 DataCount = -1;
    bool NoDataConnection = false; // after the preliminary reply: no data connection, no answer
    bool FinalFirst = false;       // data and final reply first, the preliminary reply after them
    // PROT P sessions: the data connection shows this certificate (PEM files) instead of the
    // control connection's, or ends without TLS close_notify.
    QString DataTlsCertificate;
    QString DataTlsKey;
    bool DataTlsNoCloseNotify = false;
    enum TCloseControl { ccNever, ccAfterPreliminary, ccAfterData } CloseControl = ccNever;
    // Active mode: first a peer from this other loopback address (e.g. 127.0.0.2) connects
    // to the client's port and sends ForeignData, then the server from its own address.
    QString ActiveForeignFrom;
    QByteArray ForeignData;
    // After the reply: the TLS handshake as the server (a server made with a certificate);
    // the session goes on over TLS.
    bool StartTls = false;

    static TScriptedAction Answer(const QByteArray& reply);
    static TScriptedAction AnswerThenDrop(const QByteArray& reply);
    static TScriptedAction Drop();
    static TScriptedAction Silent();
    static TScriptedAction Endless(const QByteArray& line, int intervalMs);
    static TScriptedAction Transfer(const QByteArray& data);
};

// A scripted FTP server (tests/servers/scripted_ftp_server.py) on loopback with an
// ephemeral port. Every command gets a plain default answer (login, FEAT, PWD, PASV/EPSV,
// PORT/EPRT, empty listings and files, stored uploads), unless a rule set with On() names
// it; the first matching rule wins. Rules and greeting may change at any time, also while a
// client is connected. Starts in the constructor; fails the test and throws
// std::runtime_error when it cannot.
class TScriptedFtpServer {
public:
    explicit TScriptedFtpServer(bool ipv6 = false);
    // A server that can start TLS (TScriptedAction::StartTls) with this certificate and key.
    TScriptedFtpServer(const QString& tlsCertificate, const QString& tlsKey);
    ~TScriptedFtpServer();
    TScriptedFtpServer(const TScriptedFtpServer&) = delete;
    TScriptedFtpServer& operator=(const TScriptedFtpServer&) = delete;

    QString Host() const; // "127.0.0.1" or "[::1]"
    quint16 Port() const;

    // occurrence 0: every time; N: only the Nth arrival of the command ("*": any command),
    // counted over the server's life.
    void On(const QString& command, const TScriptedAction& action, int occurrence = 0);
    void SetGreeting(const TScriptedAction& action);
    void SetFeatures(const QStringList& features); // FEAT lines; default EPRT EPSV SIZE UTF8
    void ClearRules();
    // Starts the occurrence counts afresh (rules and greeting stay).
    void ResetCounts();

    // Every command line received so far (PASS argument shown as "****").
    QStringList Commands() const;
    QList<QByteArray> RawCommands() const;
    void ClearCommands();
    // Data connection events: "data-accept <peer>", "data-connect <own address>",
    // "data-foreign-connect <address>".
    QStringList Events() const;
    // The bytes of every STOR, in order.
    QList<QByteArray> StoredFiles() const;
    // Every byte that arrived in clear on the control connections, in order (the TLS
    // handshake and what follows it excluded).
    QByteArray ClearBytes() const;

private:
    TScriptedFtpServer(bool ipv6, const QString& tlsCertificate, const QString& tlsKey);

    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
