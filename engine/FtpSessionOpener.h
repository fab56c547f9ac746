#pragma once
#include <QString>
#include <functional>

class IFtpConnection;
class TFtpClient;

// Opens a connection to the server the one way every connection of a session opens: the
// session's own, the transfer connections beside it, a reconnect of either and skerry-ftp's.
// In order: connect, TLS and login (the client's Connect, which asks FEAT), the agreement on
// UTF-8 names, the facts MLSD is to send, and the initial folder.
//
// UTF-8 (RFC 2640): names go UTF-8 where the connection may use them and the server
// announces UTF8 in FEAT. "OPTS UTF-8 ON" is sent, and on a refusal "OPTS UTF8 ON" once; a
// refusal of both leaves UTF-8 on, because a server that announces UTF8 takes UTF-8 names
// whether or not it knows the option (some answer it with 501 as it is always on).
class TFtpSessionOpener {
public:
    struct TOptions {
        // Whether names may go UTF-8: a transfer connection follows the session's answer, so
        // the names it got from the session's listings go out the same way.
        bool Utf8 = true;
        // The argument of "OPTS MLST" (RFC 3659 7.9); empty: the step is left out. A refusal is
        // no failure: listings then come with the server's choice of facts.
        QString MlstFacts;
        // The folder to change to after the login; empty: the login's folder.
        QString InitialDir;
        // How the initial folder is entered. Unset: CWD, and a refusal fails the opening.
        // The session gives its facade's ChangeDir, which logs the change and whose refusal
        // is only logged.
        std::function<void(const QString&)> EnterFolder;
        // Called right after the login, before any later step (the session logs the replies).
        std::function<void()> LoggedIn;
    };

    // Runs the steps; raises what the client raises (a refused login, a lost connection,
    // a refused initial folder). loggedIn tells the caller how far it got.
    static void Open(TFtpClient& ftp, IFtpConnection& facade, const TOptions& options, bool& loggedIn);

private:
    static void AgreeOnOptions(TFtpClient& ftp, IFtpConnection& facade, const TOptions& options);
    static void AgreeOnUtf8(TFtpClient& ftp, IFtpConnection& facade, bool allowed);
    static void AskMlstFacts(TFtpClient& ftp, const QString& facts);
};
