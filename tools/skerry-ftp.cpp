// skerry-ftp: one FTP command per run over the transfer engine, for scripts and benchmarks.
// Exit statuses: TSkerryFtpExit (tools/SkerryFtpOutcome.h), listed by --help.
#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/HeapRetention.h"
#include "platform/LocalTimeZone.h"
#include "tools/SkerryFtp.h"
#include "tools/SkerryFtpPassword.h"

namespace {
int UsageError(const QString& message) {
    std::fprintf(stderr, "skerry-ftp: %s\n%s", message.toLocal8Bit().constData(),
                 TSkerryFtpArguments::Usage().toLocal8Bit().constData());
    return seUsage;
}
} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    KeepFreedHeapForReuse();
    QCoreApplication application(argc, argv);
    const QStringList words = application.arguments().mid(1);
    if (words.size() == 1 && (words[0] == QStringLiteral("--help") || words[0] == QStringLiteral("-h"))) {
        std::fputs(TSkerryFtpArguments::Usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    TSkerryFtpArguments arguments;
    QString error;
    if (!TSkerryFtpArguments::Parse(words, arguments, error))
        return UsageError(error);
    const QString address =
        arguments.Command == QStringLiteral("put") || arguments.Command == QStringLiteral("upload")
            ? arguments.Operands.last()
            : arguments.Operands.first();
    TFtpUrl url;
    if (!TFtpUrl::Parse(address, url, error) || !arguments.FitProtocol(url.Protocol, error))
        return UsageError(error);
    QString password = url.Password;
    if (arguments.PasswordStdin) {
        std::string line;
        if (!std::getline(std::cin, line))
            return UsageError(QStringLiteral("--password-stdin: nothing to read on standard input"));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        password = QString::fromStdString(line);
    } else if (!url.HasPassword && !url.User.isEmpty() && url.Protocol != fpSftp &&
               SkerryFtpPassword::StandardInputIsTerminal()) {
        // (SFTP logs in with keys first; the server's own questions are asked when it asks.)
        const QString prompt = QStringLiteral("Password for %1@%2: ").arg(url.User, url.Host);
        if (!SkerryFtpPassword::AskOnTerminal(prompt, password))
            return UsageError(QStringLiteral("no password was typed"));
    }
    TSkerryFtp tool(arguments, url, password);
    return tool.Run();
}
