#include "tools/SkerryFtp.h"

#include "tools/SkerryFtpBatchIndicator.h"
#include "tools/SkerryFtpPassword.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdio>
#include <utility>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpNames.h"
#include "engine/FtpSegmentedDownload.h"
#include "engine/FtpTreeDownload.h"
#include "ftp/FtpListText.h"
#include "ftp/FtpNameCodec.h"
#include "ftp/FtpResponseParsers.h"
#include "ftp/FtpText.h"

namespace {
void WriteBytes(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// A listed name as the server's bytes, with control characters escaped (FtpText) and "\"
// doubled, so that one entry stays one line and the escapes cannot be mistaken for a name.
QByteArray PrintableName(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return TFtpNameCodec::Encode(FtpText::Printable(escaped), feUtf8);
}
} // namespace

TSkerryFtp::TSkerryFtp(const TSkerryFtpArguments& arguments, const TFtpUrl& url, const QString& password)
    : FArguments(arguments), FUrl(url), FLogger(new TLogger(this)), FFtp(new TFtpClient(this)),
      FConnection(std::make_shared<TFtpConnection>()), FSsh(arguments.TrustedHostKeys, FLogger),
      FProgress(!arguments.Quiet && TSkerryFtpProgress::StandardErrorIsTerminal()) {
    setObjectName(QStringLiteral("skerry-ftp"));
    FLogger->SetLogLevel(arguments.LogLevel);
    FLogger->OnLog = [this](QObject*, TLogLevel level, const QString& message) {
        // Quiet: the latest error line waits; the tool's own line about the same failure
        // takes its place (see Fail).
        if (FArguments.Quiet && level >= logError) {
            if (FInBatch) {
                FBatchHeldLines << message;
                return;
            }
            ReleaseHeldLine();
            FHeldLine = message;
            return;
        }
        WriteLogLine(message);
    };
    FFtp->SetHost(url.Host);
    FFtp->SetPort(url.Port);
    if (url.Protocol == fpSftp) {
        // No user: the local user's name, as ssh has it.
        FFtp->SetProtocol(fpSftp);
        FFtp->SetUsername(url.User);
        FFtp->SetPassword(password);
        FSsh.Attach(*FFtp, arguments.Identity);
    } else {
        FFtp->SetUsername(url.User.isEmpty() ? QStringLiteral("anonymous") : url.User);
        FFtp->SetPassword(url.User.isEmpty() && password.isEmpty() ? QStringLiteral("anonymous@") : password);
        FFtp->SetUseTLS(arguments.Tls || url.Protocol == fpFtpTls);
    }
    FFtp->SetPassive(!arguments.Active);
    FFtp->SetTransferType(arguments.Ascii ? ftASCII : ftBinary);
    FFtp->SetTrustedFingerprints(arguments.TrustedFingerprints);
    // Nobody to ask: an unverified certificate is refused, and the hint names its fingerprint.
    FFtp->OnCertificateCheck = [this](const TFtpCertificateInfo& certificate) {
        FRefusedFingerprint = certificate.Fingerprint;
        return cdReject;
    };
    FFtp->ClientInfo().ClientName = QStringLiteral("skerry-ftp");
    FFtp->ClientInfo().ClientVersion = QStringLiteral("0.1");
    FFtp->ClientInfo().PlatformDescription = QStringLiteral("Linux");
    FFtp->OnWorkBegin = [this](TWorkMode, qint64) { FTransferBytes = 0; };
    FFtp->OnWork = [this](TWorkMode, qint64 count) { FTransferBytes = count; };
    FFtp->OnWorkEnd = [this](TWorkMode) {
        FBytes += FTransferBytes;
        FTransferBytes = 0;
    };
    AttachProgress();
    FConnection->SetFtp(FFtp);
    FConnection->SetLogger(FLogger);
    // Partial copies of earlier runs are continued only when asked for; one that this run's
    // reconnect leaves is always continued.
    FConnection->SetResumePartials(arguments.Continue);
    FConnection->SetResumeUploads(arguments.Continue);
}

void TSkerryFtp::WriteLogLine(const QString& line) {
    FProgress.Clear();
    WriteBytes(stderr, TFtpNameCodec::Encode(line, feUtf8) + '\n');
    std::fflush(stderr);
}

void TSkerryFtp::ReleaseHeldLine() {
    if (!FHeldLine.isEmpty())
        WriteLogLine(FHeldLine);
    FHeldLine.clear();
}

// A held error line whose reason (the text after its last ": ", the server's reply as a
// rule) the message repeats said the same: one line per failure.
void TSkerryFtp::Fail(const QString& message) {
    const qsizetype reasonAt = FHeldLine.lastIndexOf(QStringLiteral(": "));
    const QString reason = (reasonAt >= 0 ? FHeldLine.mid(reasonAt + 2) : FHeldLine).trimmed();
    if (!reason.isEmpty() && message.contains(reason))
        FHeldLine.clear();
    ReleaseHeldLine();
    WriteLogLine(QStringLiteral("skerry-ftp: ") + message);
    if (FFailures.isEmpty())
        FFailures << message;
    FFailReported = true;
}

int TSkerryFtp::Run() {
    QElapsedTimer timer;
    timer.start();
    TSkerryFtpExit status = seDone;
    bool connected = false;
    bool done = false;
    TFtpFailure raised;
    try {
        connected = ConnectSession();
        if (connected) {
            if (!FFtp->TlsDescription().isEmpty())
                FLogger->Info(QStringLiteral("TLS: %1").arg(FFtp->TlsDescription()));
            FConnection->ClearLastFailure();
            ResolvePath();
            done = RunCommand();
        }
    } catch (const EFtpError& error) {
        connected = true; // logged in: a later step failed, and the command with it
        raised = TFtpFailure::Of(error);
        raised.Text = FtpText::MaskPassword(raised.Text, FFtp->Password());
    }
    if (!connected) {
        status = ReportConnectFailure();
    } else {
        status = ReportCommandOutcome(done, raised);
        FConnection->Disconnect();
    }
    ReleaseHeldLine();
    FProgress.Finish();
    if (FArguments.Json)
        PrintJson(status, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    std::fflush(stdout);
    return status;
}

// SSH keys go first; a server that then wants a password the run was not given gets one asked
// on the terminal, as an FTP login is, and the session is opened once more.
bool TSkerryFtp::ConnectSession() {
    if (FConnection->Connect(QString()))
        return true;
    if (FUrl.Protocol != fpSftp || !FFtp->Password().isEmpty() ||
        !LoginWasRefused(FConnection->LastFailure()) ||
        !TSkerryFtpSsh::OffersPasswordLogin(FConnection->LastFailure().Text) ||
        !SkerryFtpPassword::StandardInputIsTerminal())
        return false;
    QString password;
    const QString who = FUrl.User.isEmpty() ? FUrl.Host : FUrl.User + u'@' + FUrl.Host;
    if (!SkerryFtpPassword::AskOnTerminal(QStringLiteral("Password for %1: ").arg(who), password))
        return false;
    FFtp->SetPassword(password);
    return FConnection->Connect(QString());
}

// Outcomes ---------------------------------------------------------------------------------

TSkerryFtpExit TSkerryFtp::ReportConnectFailure() {
    const TFtpFailure& failure = FConnection->LastFailure();
    const QString server = QStringLiteral("%1 port %2").arg(FUrl.Host).arg(FUrl.Port);
    if (LoginWasRefused(failure) && FUrl.Protocol == fpSftp) {
        // The client's own words: which methods the server offered and which were tried.
        const QString reason = FtpText::MaskPassword(failure.Text, FFtp->Password());
        Fail(reason.startsWith(QStringLiteral("login refused"))
                 ? reason
                 : QStringLiteral("login refused by %1: %2").arg(server, reason));
        return seLogin;
    }
    if (LoginWasRefused(failure)) {
        // The reply to PASS may echo what it was sent.
        Fail(
            QStringLiteral("login refused by %1: %2")
                .arg(server, FtpText::MaskPassword(FtpText::ReplyText(FFtp->LastReply()), FFtp->Password())));
        return seLogin;
    }
    // The SSH side names the server itself.
    const QString detail = SkerryFtpOutcome::FailureDetail(failure, FUrl.Protocol);
    Fail(detail.startsWith(QStringLiteral("cannot connect to"))
             ? detail
             : QStringLiteral("cannot connect to %1: %2").arg(server, detail));
    if (!FRefusedFingerprint.isEmpty())
        Fail(QStringLiteral("the server's certificate could not be verified; if it is the right one, "
                            "run again with --trust-fingerprint %1")
                 .arg(FRefusedFingerprint));
    const QString keyHint = FSsh.RefusedKeyHint();
    if (!keyHint.isEmpty())
        Fail(keyHint);
    return failure.Kind == fkUnsendable || failure.Kind == fkLocal ? seFailed : seConnect;
}

// The server greeted, the connection is protected where TLS was asked for, and then USER or
// PASS was answered with a refusal (or 421, which ends the session).
bool TSkerryFtp::LoginWasRefused(const TFtpFailure& failure) const {
    // SSH: no login method succeeded, told as the refusal FTP's 530 is.
    if (FUrl.Protocol == fpSftp)
        return failure.Kind == fkRefused && failure.Reply.Code == 530;
    if (failure.Kind != fkRefused && failure.Kind != fkClosed)
        return false;
    if (FFtp->GreetingReply().Code != 220 || !FFtp->LoginReply().IsEmpty())
        return false;
    if (failure.Text.contains(QStringLiteral("AUTH TLS")))
        return false;
    const int code = FFtp->LastReply().Code;
    return code >= 400 && code < 600;
}

TSkerryFtpExit TSkerryFtp::ReportCommandOutcome(bool done, const TFtpFailure& raised) {
    if (!raised.IsSet() && !FBatchFailures.isEmpty())
        return ReportBatchFailures();
    const TFtpFailure failure = raised.IsSet() ? raised : FConnection->LastFailure();
    // A checksum that disagrees is a failed transfer, whatever the batch made of it.
    if (done && failure.Kind != fkChecksum)
        return seDone;
    if (!failure.IsSet()) {
        if (!FFailReported)
            Fail(CommandFailureText());
        return seFailed;
    }
    Fail(QStringLiteral("%1: %2").arg(CommandFailureText(),
                                      SkerryFtpOutcome::FailureDetail(failure, FUrl.Protocol)));
    return SkerryFtpOutcome::ExitStatusOf(failure, IsTransferCommand());
}

TSkerryFtpExit TSkerryFtp::ReportBatchFailures() {
    const bool upload = FArguments.Command == QStringLiteral("upload");
    for (const TFtpFileFailure& failed : FBatchFailures) {
        const QString detail = failed.NotTried
                                   ? QStringLiteral("not tried, no connection to the server was left")
                                   : SkerryFtpOutcome::FailureDetail(failed.Failure, FUrl.Protocol);
        const QString what =
            (upload ? QStringLiteral("cannot put %1") : QStringLiteral("cannot get %1")).arg(failed.File);
        Fail(detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail));
    }
    const TFtpFileFailure& first = FBatchFailures.first();
    return first.NotTried ? seIncomplete : SkerryFtpOutcome::ExitStatusOf(first.Failure, true);
}

QString TSkerryFtp::CommandFailureText() const {
    static const QHash<QString, QString> verbs{
        {QStringLiteral("ls"), QStringLiteral("cannot list %1")},
        {QStringLiteral("get"), QStringLiteral("cannot get %1")},
        {QStringLiteral("put"), QStringLiteral("cannot put %1")},
        {QStringLiteral("download"), QStringLiteral("cannot download %1")},
        {QStringLiteral("upload"), QStringLiteral("cannot upload to %1")},
        {QStringLiteral("rm"), QStringLiteral("cannot delete %1")},
        {QStringLiteral("mkdir"), QStringLiteral("cannot create the folder %1")},
        {QStringLiteral("mv"), QStringLiteral("cannot rename %1")}};
    return verbs.value(FArguments.Command, QStringLiteral("cannot run on %1"))
        .arg(FtpText::Printable(FUrl.Path.isEmpty() ? QStringLiteral("/") : FUrl.Path));
}

bool TSkerryFtp::IsTransferCommand() const {
    static const QSet<QString> transfers{QStringLiteral("ls"), QStringLiteral("get"), QStringLiteral("put"),
                                         QStringLiteral("download"), QStringLiteral("upload")};
    return transfers.contains(FArguments.Command);
}

// Progress ---------------------------------------------------------------------------------

// Chained to the work notifications set before: the byte counts of --json stay as they are.
void TSkerryFtp::AttachProgress() {
    const auto begin = FFtp->OnWorkBegin;
    const auto work = FFtp->OnWork;
    const auto end = FFtp->OnWorkEnd;
    FFtp->OnWorkBegin = [this, begin](TWorkMode mode, qint64 max) {
        begin(mode, max);
        // Without a size from the client, the one many servers name in their 150 reply.
        qint64 announced = 0;
        if (max <= 0 && mode == wmRead && !ParseAnnouncedSize(FFtp->LastReply().JoinedText(), announced))
            announced = 0;
        FProgress.Begin(max > 0 ? max : announced);
    };
    FFtp->OnWork = [this, work](TWorkMode mode, qint64 count) {
        work(mode, count);
        FProgress.Update(count);
    };
    FFtp->OnWorkEnd = [this, end](TWorkMode mode) {
        end(mode);
        FProgress.End();
    };
}

bool TSkerryFtp::RunBatch(TFtpFileTransporter& transporter, qint64 totalBytes, qint64 files,
                          const std::function<bool()>& run) {
    // The extra connections report their bytes here; the session's own come through its work
    // notifications, as for a single transfer.
    transporter.SetFileProgress(std::make_shared<TSkerryFtpBatchIndicator>(
        [this](qint64 maximum) { FProgress.SetBatchSize(maximum); },
        [this](qint64 position) { FProgress.SetParallelBytes(position); }));
    transporter.SetFilesProgress(std::make_shared<TSkerryFtpBatchIndicator>(
        [this](qint64 maximum) { FProgress.SetFileCount(maximum); },
        [this](qint64 position) { FProgress.SetFiles(position); }));
    FProgress.BeginBatch(totalBytes, files);
    FInBatch = true;
    const bool done = run();
    FInBatch = false;
    FProgress.EndBatch();
    FBatchFailures = transporter.Failures();
    // Quiet: each failed file gets the tool's own line; other error lines are told as ever.
    const QStringList held = std::exchange(FBatchHeldLines, {});
    if (FBatchFailures.isEmpty()) {
        for (const QString& line : held) {
            ReleaseHeldLine();
            FHeldLine = line;
        }
    }
    return done;
}

// RFC 1738 3.2.2: a path is relative to the folder the login leads to.
void TSkerryFtp::ResolvePath() {
    FNamesLoginFolder = FUrl.Path.isEmpty();
    if (!FUrl.IsAbsolute())
        FUrl.ResolveAgainst(FConnection->CurrentDir());
}

void TSkerryFtp::RequireNamedEntry() const {
    if (FNamesLoginFolder || FUrl.LastName().isEmpty())
        throw EFtpError(QStringLiteral("the address must name a file or folder below the login folder"));
}

bool TSkerryFtp::RunCommand() {
    const QString& command = FArguments.Command;
    if (command == QStringLiteral("ls"))
        return List();
    if (command == QStringLiteral("get"))
        return Get();
    if (command == QStringLiteral("put"))
        return Put();
    if (command == QStringLiteral("download"))
        return Download();
    if (command == QStringLiteral("upload"))
        return Upload();
    if (command == QStringLiteral("rm"))
        return Remove();
    if (command == QStringLiteral("mkdir"))
        return MakeDir();
    return Move();
}

bool TSkerryFtp::List() {
    if (!FConnection->ChangeDir(FUrl.CleanPath()))
        return false;
    const TFtpListItems items = FFtp->List();
    QByteArray out;
    for (const TFtpListItem& item : items) {
        if (FtpListText::IsSelfOrParentName(item.FileName))
            continue;
        const bool isDir = item.ItemType == litDirectory || item.ItemType == litSymbolicLinkDir;
        (isDir ? FDirectories : FFiles) += 1;
        out += isDir ? "d\t" : "f\t";
        if (item.SizeAvail)
            out += QByteArray::number(item.Size);
        out += '\t';
        out += PrintableName(item.FileName);
        out += '\n';
        if (out.size() > (1 << 16)) {
            WriteBytes(stdout, out);
            out.clear();
        }
    }
    WriteBytes(stdout, out);
    return true;
}

bool TSkerryFtp::Get() {
    const QString remote = FUrl.CleanPath();
    QString local = FArguments.Operands.at(1);
    if (QFileInfo(local).isDir()) {
        const QString name = FUrl.LastName();
        if (!TFtpNames::IsSafeLocalName(name)) {
            Fail(QStringLiteral("\"%1\" cannot be a local name").arg(FtpText::Printable(name)));
            return false;
        }
        local = TFtpNames::JoinLocal(local, name);
    }
    // Asked before anything is fetched; the facade still never replaces what appears meanwhile.
    const QFileInfo existing(local);
    if (!FArguments.Force && (existing.exists() || existing.isSymLink())) {
        Fail(QStringLiteral("\"%1\" exists already; give --force to replace it").arg(local));
        return false;
    }
    // A large file comes in ranges over --parallel connections; its progress is one file.
    TFtpSegmentedDownload segmented(FConnection, FArguments.Parallel);
    bool ranging = false;
    segmented.OnProgress = [this, &ranging](qint64 done, qint64 total) {
        if (!ranging)
            FProgress.Begin(total);
        ranging = true;
        FProgress.Update(done);
    };
    const bool done = segmented.GetFile(remote, local, FArguments.Force ? elReplace : elKeepBoth);
    if (ranging)
        FProgress.End();
    FBytes += segmented.FetchedBytes();
    FFiles = done ? 1 : 0;
    return done;
}

bool TSkerryFtp::Put() {
    const QString local = FArguments.Operands.at(0);
    QString remote = FUrl.Path;
    if (remote.endsWith(u'/'))
        remote += QFileInfo(local).fileName();
    // As get keeps a local file: an existing remote file is replaced only with --force (or
    // continued with --continue).
    if (!FArguments.Force && !FArguments.Continue && !FtpText::HasLineBreakOrNul(remote)) {
        bool exists = false;
        if (!FConnection->NameExists(remote, exists))
            return false;
        if (exists) {
            Fail(QStringLiteral("\"%1\" exists on the server already; give --force to replace it")
                     .arg(FtpText::Printable(remote)));
            return false;
        }
    }
    const bool done = FConnection->PutFile(local, remote);
    FFiles = done ? 1 : 0;
    return done;
}

bool TSkerryFtp::EnterSelectionFolder(QString& selection, bool& isDir) {
    RequireNamedEntry();
    // A folder is what the server lets us enter; the session ends in the folder above it.
    isDir = false;
    try {
        isDir = FFtp->ProbeDir(FUrl.CleanPath(), FUrl.ParentPath());
    } catch (const EFtpReplyError&) {
        // The folder above is refused: asked again through the facade, which says so.
        if (!FConnection->ChangeDir(FUrl.ParentPath()))
            return false;
    }
    selection = TFtpNames::JoinLines({FUrl.LastName()});
    return true;
}

// A delete removes a link itself, never what it points at, and stays on one connection.
std::shared_ptr<IFtpFileCollector> TSkerryFtp::CollectForDelete() {
    QString selection;
    bool isDir = false;
    if (!EnterSelectionFolder(selection, isDir))
        return nullptr;
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(FFtp);
    collector->SetLogger(FLogger);
    collector->SetFollowLinks(false);
    collector->SetTotalSizeKB(0);
    collector->Collect(isDir ? selection : QString(), isDir ? QString() : selection);
    FFiles = collector->GetFiles().size();
    FDirectories = collector->GetDirectories().size();
    return collector;
}

// Through the engine's folder-download job: the walk and the files over the same connections.
bool TSkerryFtp::Download() {
    const QString localDir = FArguments.Operands.at(1);
    auto downloader = std::make_shared<TFtpFileDownloader>();
    downloader->SetConnection(FConnection);
    downloader->SetParallelTransfers(FArguments.Parallel);
    TFtpTreeDownload job(FConnection, downloader);
    job.StartConnections(); // they log in while the session finds the selection
    QString selection;
    bool isDir = false;
    if (!EnterSelectionFolder(selection, isDir))
        return false;
    const auto& collector = job.Collect(isDir ? selection : QString(), isDir ? QString() : selection);
    FFiles = collector->GetFiles().size();
    FDirectories = collector->GetDirectories().size();
    if (!QDir().mkpath(localDir)) {
        Fail(QStringLiteral("cannot create the local folder \"%1\"").arg(localDir));
        return false;
    }
    const bool done = RunBatch(*downloader, job.TotalBytes(), collector->GetFiles().size(),
                               [&] { return job.Download(QFileInfo(localDir).absoluteFilePath()); });
    // Every connection says QUIT at once: the session's 221 need not wait for the others'.
    job.BeginClose();
    FConnection->Disconnect();
    job.Close();
    FBytes += downloader->ParallelBytes();
    return done;
}

bool TSkerryFtp::Upload() {
    if (!FConnection->ChangeDir(FUrl.CleanPath()))
        return false;
    QStringList paths;
    for (qsizetype i = 0; i + 1 < FArguments.Operands.size(); ++i)
        paths << QFileInfo(FArguments.Operands.at(i)).absoluteFilePath();
    auto uploader = std::make_shared<TFtpFileUploader>();
    uploader->SetConnection(FConnection);
    uploader->SetParallelTransfers(FArguments.Parallel);
    const bool done = RunBatch(*uploader, 0, 0, [&] {
        // The walk is done when the uploader counts its files: their sizes make the batch's.
        const auto files = uploader->GetFilesProgress();
        uploader->SetFilesProgress(std::make_shared<TSkerryFtpBatchIndicator>(
            [this, files, &uploader](qint64 maximum) {
                qint64 bytes = 0;
                for (const QString& local : uploader->LocalFiles())
                    bytes += qMax<qint64>(0, QFileInfo(local).size());
                FProgress.SetBatchSize(bytes);
                files->SetMaximum(maximum);
            },
            [files](qint64 position) { files->SetPosition(position); }));
        return uploader->Upload(paths);
    });
    FBytes += uploader->ParallelBytes();
    FFiles = uploader->LocalFiles().size();
    FDirectories = uploader->RemoteDirs().size();
    return done;
}

bool TSkerryFtp::Remove() {
    const auto collector = CollectForDelete();
    if (!collector)
        return false;
    auto deleter = std::make_shared<TFtpFileDeleter>();
    deleter->SetConnection(FConnection);
    return deleter->Delete(collector);
}

bool TSkerryFtp::MakeDir() {
    const bool done = FConnection->MakeDir(FUrl.CleanPath());
    FDirectories = done ? 1 : 0;
    return done;
}

// Many servers replace an existing target on RNTO without a word: that takes --force.
bool TSkerryFtp::Move() {
    RequireNamedEntry();
    if (!FConnection->ChangeDir(FUrl.ParentPath()))
        return false;
    const QString target = FArguments.Operands.at(1);
    if (!FArguments.Force && !FtpText::HasLineBreakOrNul(target)) {
        bool exists = false;
        if (!FConnection->NameExists(target, exists))
            return false;
        if (exists) {
            Fail(QStringLiteral("\"%1\" exists on the server already; give --force to replace it")
                     .arg(FtpText::Printable(target)));
            return false;
        }
    }
    return FConnection->Rename(FUrl.LastName(), target);
}

// A failure is told as such: its exit status and error line, never counts that look like an
// empty success.
void TSkerryFtp::PrintJson(TSkerryFtpExit status, double seconds) {
    if (status != seDone) {
        const QJsonObject failure{{QStringLiteral("exit"), int(status)},
                                  {QStringLiteral("error"), FFailures.value(0)}};
        WriteBytes(stdout, QJsonDocument(failure).toJson(QJsonDocument::Compact) + '\n');
        return;
    }
    const QString line = QStringLiteral("{\"bytes\":%1,\"files\":%2,\"directories\":%3,\"seconds\":%4}\n")
                             .arg(FBytes)
                             .arg(FFiles)
                             .arg(FDirectories)
                             .arg(seconds, 0, 'f', 3);
    WriteBytes(stdout, line.toUtf8());
}
