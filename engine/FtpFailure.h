#pragma once
#include <QString>
#include <QtGlobal>
#include <exception>

#include "ftp/FtpReply.h"
#include "ftp/SshKnownHosts.h"

// What made a session operation fail, for callers that must tell failures apart (the command
// line tool's exit codes): the kind of failure, its text, and the server's reply where the
// failure is the server's answer.
enum TFtpFailureKind : quint8 {
    fkNone,
    fkRefused,     // the server answered with a code the operation does not accept
    fkClosed,      // the server closed the control connection
    fkNetwork,     // a socket failed: connection refused or reset, data connection lost
    fkTimeout,     // the server or the data stopped answering
    fkProtocol,    // the server sent something that is not valid FTP, or a size it did not keep
    fkTls,         // TLS could not protect a connection
    fkLocal,       // a local file could not be opened, read or written
    fkAborted,     // stopped on request
    fkUnsendable,  // a name holds CR, LF or NUL and was never sent
    fkChecksum,    // the server's checksum disagrees with the local file's
    fkUnverified,  // a transfer's integrity check could not be made
    fkOther
};

struct TFtpFailure {
    TFtpFailureKind Kind = fkNone;
    QString Text;    // what failed, in the error's own words
    TFtpReply Reply; // the server's reply that is the failure; empty for the other kinds
    // A refused SSH host key: what the check found (changed, revoked, unknown and declined);
    // an empty Fingerprint for every other failure.
    TSshHostKeyCheck HostKey;

    bool IsSet() const { return Kind != fkNone; }
    // What went wrong in a few words: the server's reply with its code where the failure is
    // the server's answer (with the failure's own words in front where the reply alone does
    // not say it), the failure's text otherwise; made printable.
    QString Detail() const;
    // The failure of a raised error; its reply when it is a refused command.
    static TFtpFailure Of(const std::exception& error);
};
