#pragma once
#include <QString>

class TFtpClient;

// Whether a path names a file or folder on the server, found out without changing anything
// there: MLST (RFC 3659 7) where the server offers it, else SIZE (RFC 3659 4) for a file and
// a CWD into the path (and back) for a folder; over SFTP the path's attributes. Used before a
// rename, because many servers replace an existing target on RNTO without a word.
class TFtpNameProbe {
public:
    // A refusal counts as "not there"; a lost connection or a name that cannot be sent
    // raises. A CWD probe that entered a folder goes back to where the session stood.
    static bool Exists(TFtpClient& ftp, const QString& path, bool utf8);
};
