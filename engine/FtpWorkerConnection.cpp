#include "engine/FtpWorkerConnection.h"

#include "engine/FtpConnection.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpText.h"

TFtpWorkerConnection::TFtpWorkerConnection(const TFtpSessionSettings& settings, const QString& initialDir,
                                           const std::atomic<bool>& stop)
    : FSettings(settings), FInitialDir(initialDir), FStop(stop), FLogOwner(std::make_unique<QObject>()),
      FLogger(new TLogger(FLogOwner.get())), FFtp(std::make_unique<TFtpClient>()),
      FConnection(std::make_shared<TFtpConnection>()) {
    FLogger->SetLogLevel(logDebug); // the session's logger filters when the lines are handed over
    FLogger->OnLog = [this](QObject*, TLogLevel level, const QString& message) { Log(level, message); };
    FSettings.ApplyTo(*FFtp);
    FFtp->OnWait = [this] { WaitHook(); };
    FFtp->OnWorkBegin = [this](TWorkMode, qint64) { FTransferBytes = 0; };
    FFtp->OnWork = [this](TWorkMode, qint64 count) {
        if (FByteTotal && FCounting && FCounting->load(std::memory_order_relaxed) && count > FTransferBytes)
            FByteTotal->fetch_add(count - FTransferBytes, std::memory_order_relaxed);
        FTransferBytes = count;
        if (FStop.load(std::memory_order_relaxed))
            FFtp->Abort();
    };
    FConnection->SetFtp(FFtp.get());
    FConnection->SetLogger(FLogger);
    FConnection->SetResumePartials(settings.ResumePartials);
    FConnection->SetResumeUploads(settings.ResumeUploads);
    // A stop that comes between the end of a file's data and its check is not lost.
    FConnection->SetStopCheck([this] { return FStop.load(std::memory_order_relaxed); });
}

TFtpWorkerConnection::~TFtpWorkerConnection() {
    Close();
    FConnection->SetFtp(nullptr);
}

void TFtpWorkerConnection::WaitHook() {
    if (!FStop.load(std::memory_order_relaxed))
        return;
    if (FOpening)
        FFtp->Disconnect(); // the login in progress fails at once
    else
        FFtp->Abort(); // a transfer or a check ends; a plain command gets its answer
}

bool TFtpWorkerConnection::IsConnectionLimit(int replyCode, const QString& replyText) {
    if (replyCode == 421)
        return true;
    return replyCode == 530 && replyText.contains(QStringLiteral("too many"), Qt::CaseInsensitive);
}

TFtpWorkerConnection::TOpenResult TFtpWorkerConnection::Open(QString& reason) {
    Close();
    return OpenClient(*FFtp, *FConnection, FSettings, FInitialDir, reason, &FOpening);
}

TFtpWorkerConnection::TOpenResult TFtpWorkerConnection::OpenClient(TFtpClient& ftp, IFtpConnection& facade,
                                                                   const TFtpSessionSettings& settings,
                                                                   const QString& initialDir, QString& reason,
                                                                   bool* opening) {
    if (opening)
        *opening = true;
    try {
        ftp.Connect();
        if (opening)
            *opening = false;
    } catch (const EFtpError& error) {
        if (opening)
            *opening = false;
        reason = FtpText::Printable(FtpText::MaskPassword(error.Message(), settings.Password));
        const TFtpReply& last = ftp.LastReply();
        const auto* refusal = dynamic_cast<const EFtpReplyError*>(&error);
        const TFtpReply& reply = refusal ? refusal->Reply() : last;
        if (IsConnectionLimit(reply.Code, reply.Text.join(QLatin1Char(' '))))
            return orRefused;
        // An answered and refused login: the same account would be refused again.
        if (refusal && (reply.Code == 530 || reply.Code == 332))
            return orLoginRefused;
        return orFailed;
    }
    NegotiateUtf8(ftp, facade, settings.UseUTF8);
    if (!settings.MlstFacts.isEmpty() && ftp.TakesFtpCommands()) {
        try {
            ftp.SendCmd(QStringLiteral("OPTS MLST ") + settings.MlstFacts, {200});
        } catch (const EFtpReplyError&) {
            // Listings then come without those facts; the walk enters such folders instead.
        } catch (const EFtpError&) {
        }
    }
    if (!initialDir.isEmpty()) {
        try {
            ftp.ChangeDir(initialDir);
        } catch (const EFtpError& error) {
            reason = FtpText::Printable(error.Message());
            if (ftp.Connected())
                ftp.Disconnect();
            return orFailed;
        }
    }
    // Its next command is a transfer (a listing or a file): the first EPSV goes out now.
    try {
        ftp.PrepareDataConnection();
    } catch (const EFtpError&) {
    }
    return orOpen;
}

// As the session agreed: names go UTF-8 once the server has said yes (RFC 2640).
void TFtpWorkerConnection::NegotiateUtf8(TFtpClient& ftp, IFtpConnection& facade, bool useUtf8) {
    facade.SetUseUTF8(useUtf8);
    if (!useUtf8 || !ftp.TakesFtpCommands() || !ftp.SupportsFeature(QStringLiteral("UTF8")))
        return;
    for (const QString& option : {QStringLiteral("UTF-8"), QStringLiteral("UTF8")}) {
        try {
            ftp.SendOption(option, QStringLiteral("ON"));
            return;
        } catch (const EFtpReplyError&) {
        } catch (const EFtpError&) {
            return; // the connection broke; the next command says so
        }
    }
}

bool TFtpWorkerConnection::IsOpen() const {
    return FFtp->Connected();
}

void TFtpWorkerConnection::Close() {
    if (FFtp->Connected())
        FFtp->Disconnect();
}

IFtpConnection& TFtpWorkerConnection::Connection() {
    return *FConnection;
}

std::shared_ptr<IFtpConnection> TFtpWorkerConnection::SharedConnection() const {
    return FConnection;
}

QList<TFtpLogLine> TFtpWorkerConnection::TakeLines() {
    QList<TFtpLogLine> lines;
    lines.swap(FLines);
    return lines;
}

TFtpReconnect::TOpenResult TFtpWorkerConnection::AsReconnectResult(TOpenResult result) {
    switch (result) {
    case orOpen:
        return TFtpReconnect::orOpen;
    case orLoginRefused:
        return TFtpReconnect::orLoginRefused;
    case orRefused:
    case orFailed:
        break;
    }
    return TFtpReconnect::orFailed;
}

TFtpReconnect::TOpenResult TFtpWorkerConnection::ReopenSession(IFtpConnection& session,
                                                               const TFtpSessionSettings& settings,
                                                               const QString& dir, QString& reason) {
    TFtpClient* ftp = session.GetFtp();
    if (!ftp)
        return TFtpReconnect::orFailed;
    const QStringList trusted = ftp->TrustedFingerprints();
    const auto question = ftp->OnCertificateCheck;
    ftp->OnCertificateCheck = nullptr;
    ftp->SetTrustedFingerprints(settings.TrustedFingerprints);
    const TOpenResult result = OpenClient(*ftp, session, settings, dir, reason);
    ftp->SetTrustedFingerprints(trusted);
    ftp->OnCertificateCheck = question;
    return AsReconnectResult(result);
}
