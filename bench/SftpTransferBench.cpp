// The Skerry side of bench/sftp: one get or put over one SSH session with TSftpClient, timed
// from the request to the end of the transfer (the login is timed apart).
//   SftpTransferBench get|put --port P --user U --identity KEY --known-hosts FILE
//                     [--host H] [--in-flight N] [--chunk BYTES] [--window BYTES]
//                     REMOTE LOCAL
// Prints one line: "<mode> <bytes> <transfer seconds> <login seconds>".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "ftp/SftpClient.h"

namespace {

// Returns 2, so a caller can end with "return Usage()" and a script can tell a bad command line
// from a failed transfer, which exits with 1.
int Usage() {
    std::fprintf(
        stderr,
        "usage: SftpTransferBench get|put --port P --user U --identity KEY "
        "--known-hosts FILE [--host H] [--in-flight N] [--chunk BYTES] [--window BYTES] REMOTE LOCAL\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty())
        return Usage();
    const QString mode = arguments.takeFirst();
    TSftpClient client;
    // A reference into the client, so the defaults and options below must be written before
    // Connect() runs.
    TSftpSettings& settings = client.Settings();
    settings.Host = QStringLiteral("127.0.0.1");
    // No option turns these four back on, so the key and host-key files come from --identity and
    // --known-hosts alone.
    settings.UseAgent = false;
    settings.UseDefaultKeys = false;
    settings.ReadSshConfig = false;
    settings.GlobalKnownHostsFile.clear();
    QStringList files;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        // Paths may stand before, between or after the options; only their order counts: files[0]
        // is REMOTE, files[1] is LOCAL.
        if (!argument.startsWith(QLatin1String("--"))) {
            files << argument;
            continue;
        }
        if (arguments.isEmpty())
            return Usage();
        // The value is taken as it stands, even with leading dashes: "--host --port 22" sets Host
        // to "--port" and leaves "22" as a path.
        const QString value = arguments.takeFirst();
        if (argument == QLatin1String("--host"))
            settings.Host = value;
        else if (argument == QLatin1String("--port"))
            settings.Port = quint16(value.toUInt());
        else if (argument == QLatin1String("--user"))
            settings.Username = value;
        else if (argument == QLatin1String("--identity"))
            settings.IdentityFile = value;
        else if (argument == QLatin1String("--known-hosts"))
            settings.KnownHostsFile = value;
        else if (argument == QLatin1String("--in-flight"))
            settings.RequestsInFlight = value.toInt();
        else if (argument == QLatin1String("--chunk"))
            settings.ChunkSize = value.toInt();
        else if (argument == QLatin1String("--window"))
            settings.ReceiveWindow = value.toInt();
        else
            return Usage();
    }
    // The mode is checked before connecting, so a misspelt one never costs a login.
    if (files.size() != 2 || (mode != QLatin1String("get") && mode != QLatin1String("put")))
        return Usage();
    try {
        QElapsedTimer timer;
        timer.start();
        client.Connect();
        const double login = double(timer.nsecsElapsed()) / 1e9;
        // Restarting here keeps the login out of the transfer time.
        timer.restart();
        qint64 bytes = 0;
        if (mode == QLatin1String("get")) {
            client.Get(files[0], files[1]);
            // The byte count is the size of the local file, which exists in full only after Get
            // returns.
            bytes = QFileInfo(files[1]).size();
        } else {
            // Put takes the local path first, the reverse of Get.
            client.Put(files[1], files[0]);
            bytes = QFileInfo(files[1]).size();
        }
        // Read before Disconnect, so closing the session is not counted.
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        client.Disconnect();
        std::printf("%s %lld %.3f %.3f\n", qPrintable(mode), static_cast<long long>(bytes), seconds, login);
        return 0;
    } catch (const EFtpError& error) {
        // A failed run writes only to stderr, leaving stdout without a result line.
        std::fprintf(stderr, "SftpTransferBench: %s\n", qPrintable(error.Message()));
        return 1;
    }
}
