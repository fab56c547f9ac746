#pragma once
#include <QString>

#include "engine/FtpFailure.h"
#include "ftp/FtpTypes.h"

// The exit statuses of skerry-ftp, one for each kind of failure that a script may want to
// tell apart.
enum TSkerryFtpExit : int {
    seDone = 0,
    seFailed = 1,     // any other failure: a local file, a name that cannot be sent, a lost session
    seUsage = 2,      // bad usage
    seConnect = 3,    // could not connect (refused, unreachable, timeout, TLS, greeting refused)
    seLogin = 4,      // the server refused the login
    seNotFound = 5,   // a remote file or folder named is not there (550 or 450 to a command naming it)
    seIncomplete = 6, // a transfer did not complete (connection lost, timeout, 426, size not as announced)
    seIntegrity = 7,  // the server's checksum differs, or the check could not be made
    seRefused = 8     // the server refused a command
};

namespace SkerryFtpOutcome {

// The exit statuses as --help and the README list them.
QString ExitStatusHelp();

// The exit status of a failed command; transfer tells whether the command moves data (ls,
// get, put, download, upload), so that a session lost on the way counts as an incomplete
// transfer.
TSkerryFtpExit ExitStatusOf(const TFtpFailure& failure, bool transfer);

// What the server said, with its code, where the failure is the server's reply (over SFTP,
// whose servers send no such codes: the refusal's text); otherwise the failure's own text.
QString FailureDetail(const TFtpFailure& failure, TFtpProtocol protocol = fpFtp);

// The command a refused reply answered ("RETR", "CWD"), from the error text that names it
// first; empty when the text names none.
QString RefusedCommand(const TFtpFailure& failure);

} // namespace SkerryFtpOutcome
