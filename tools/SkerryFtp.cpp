#include "tools/SkerryFtp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpNames.h"
#include "ftp/FtpNameCodec.h"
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
      FConnection(std::make_shared<TFtpConnection>()) {
    setObjectName(QStringLiteral("skerry-ftp"));
    FLogger->SetLogLevel(arguments.LogLevel);
    FLogger->OnLog = [](QObject*, TLogLevel, const QString& message) {
        WriteBytes(stderr, TFtpNameCodec::Encode(message, feUtf8) + '\n');
        std::fflush(stderr);
    };
    FFtp->SetHost(url.Host);
    FFtp->SetPort(url.Port);
    FFtp->SetUsername(url.User.isEmpty() ? QStringLiteral("anonymous") : url.User);
    FFtp->SetPassword(url.User.isEmpty() && password.isEmpty() ? QStringLiteral("anonymous@") : password);
    FFtp->SetPassive(!arguments.Active);
    FFtp->SetTransferType(arguments.Ascii ? ftASCII : ftBinary);
    FFtp->SetUseTLS(arguments.Tls || url.Tls);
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
    FConnection->SetFtp(FFtp);
    FConnection->SetLogger(FLogger);
}

void TSkerryFtp::Fail(const QString& message) {
    WriteBytes(stderr, "skerry-ftp: " + TFtpNameCodec::Encode(message, feUtf8) + '\n');
}

int TSkerryFtp::Run() {
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    if (!FConnection->Connect(QString())) {
        Fail(QStringLiteral("cannot connect to %1 port %2").arg(FUrl.Host).arg(FUrl.Port));
        if (!FRefusedFingerprint.isEmpty())
            Fail(QStringLiteral("the server's certificate could not be verified; if it is the right one, "
                                "run again with --trust-fingerprint %1")
                     .arg(FRefusedFingerprint));
    } else {
        if (!FFtp->TlsDescription().isEmpty())
            FLogger->Info(QStringLiteral("TLS: %1").arg(FFtp->TlsDescription()));
        try {
            NegotiateUtf8();
            done = RunCommand();
        } catch (const EFtpError& error) {
            Fail(FtpText::Printable(FtpText::MaskPassword(error.Message(), FFtp->Password())));
        }
        FConnection->Disconnect();
    }
    if (FArguments.Json)
        PrintJson(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    std::fflush(stdout);
    return done ? 0 : 1;
}

// RFC 2640: names go as UTF-8 once the server has agreed.
void TSkerryFtp::NegotiateUtf8() {
    FConnection->SetUseUTF8(false);
    if (!FFtp->SupportsFeature(QStringLiteral("UTF8")))
        return;
    try {
        FFtp->SendOption(QStringLiteral("UTF8"), QStringLiteral("ON"));
        FConnection->SetUseUTF8(true);
    } catch (const EFtpReplyError&) {
    }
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
        if (item.FileName == QStringLiteral(".") || item.FileName == QStringLiteral(".."))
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
    const bool done = FConnection->GetFile(remote, local, FArguments.Force ? elReplace : elKeepBoth);
    FFiles = done ? 1 : 0;
    return done;
}

bool TSkerryFtp::Put() {
    const QString local = FArguments.Operands.at(0);
    QString remote = FUrl.Path;
    if (remote.endsWith(u'/'))
        remote += QFileInfo(local).fileName();
    const bool done = FConnection->PutFile(local, remote);
    FFiles = done ? 1 : 0;
    return done;
}

std::shared_ptr<IFtpFileCollector> TSkerryFtp::CollectSelection() {
    const QString name = FUrl.LastName();
    if (name.isEmpty())
        throw EFtpError(QStringLiteral("the address must name a file or folder below the root"));
    if (!FConnection->ChangeDir(FUrl.ParentPath()))
        return nullptr;
    // A folder is what the server lets us enter.
    bool isDir = false;
    try {
        FFtp->ChangeDir(FUrl.CleanPath());
        isDir = true;
        FFtp->ChangeDir(FUrl.ParentPath());
    } catch (const EFtpReplyError&) {
    }
    // A delete removes a link itself: never what it points at.
    const bool deleting = FArguments.Command == QStringLiteral("rm");
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(FFtp);
    collector->SetLogger(FLogger);
    collector->SetFollowLinks(!deleting);
    collector->SetTotalSizeKB(0);
    const QString selection = TFtpNames::JoinLines({name});
    collector->Collect(isDir ? selection : QString(), isDir ? QString() : selection);
    FFiles = collector->GetFiles().size();
    FDirectories = collector->GetDirectories().size();
    return collector;
}

bool TSkerryFtp::Download() {
    const QString localDir = FArguments.Operands.at(1);
    const auto collector = CollectSelection();
    if (!collector)
        return false;
    if (!QDir().mkpath(localDir)) {
        Fail(QStringLiteral("cannot create the local folder \"%1\"").arg(localDir));
        return false;
    }
    auto downloader = std::make_shared<TFtpFileDownloader>();
    downloader->SetConnection(FConnection);
    downloader->SetLocalDir(QFileInfo(localDir).absoluteFilePath());
    return downloader->Download(collector);
}

bool TSkerryFtp::Upload() {
    if (!FConnection->ChangeDir(FUrl.CleanPath()))
        return false;
    QStringList paths;
    for (qsizetype i = 0; i + 1 < FArguments.Operands.size(); ++i)
        paths << QFileInfo(FArguments.Operands.at(i)).absoluteFilePath();
    auto uploader = std::make_shared<TFtpFileUploader>();
    uploader->SetConnection(FConnection);
    const bool done = uploader->Upload(TFtpNames::JoinLines(paths));
    FFiles = uploader->LocalFiles().size();
    FDirectories = uploader->RemoteDirs().size();
    return done;
}

bool TSkerryFtp::Remove() {
    const auto collector = CollectSelection();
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

bool TSkerryFtp::Move() {
    if (FUrl.LastName().isEmpty())
        throw EFtpError(QStringLiteral("the address must name a file or folder below the root"));
    if (!FConnection->ChangeDir(FUrl.ParentPath()))
        return false;
    return FConnection->Rename(FUrl.LastName(), FArguments.Operands.at(1));
}

void TSkerryFtp::PrintJson(double seconds) {
    const QString line = QStringLiteral("{\"bytes\":%1,\"files\":%2,\"directories\":%3,\"seconds\":%4}\n")
                             .arg(FBytes)
                             .arg(FFiles)
                             .arg(FDirectories)
                             .arg(seconds, 0, 'f', 3);
    WriteBytes(stdout, line.toUtf8());
}
