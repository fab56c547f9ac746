// Starts tests/servers/scripted_ftp_server.py and writes its JSON script.
#include "tests/support/ScriptedFtpServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include "tests/support/TestServerProcess.h"

TScriptedAction TScriptedAction::Answer(const QByteArray& reply) {
    TScriptedAction action;
    action.Reply = reply;
    return action;
}

TScriptedAction TScriptedAction::AnswerThenDrop(const QByteArray& reply) {
    TScriptedAction action = Answer(reply);
    action.Close = true;
    return action;
}

TScriptedAction TScriptedAction::Drop() {
    TScriptedAction action;
    action.Close = true;
    return action;
}

TScriptedAction TScriptedAction::Silent() {
    TScriptedAction action;
    action.Silence = true;
    return action;
}

TScriptedAction TScriptedAction::Endless(const QByteArray& line, int intervalMs) {
    TScriptedAction action;
    action.EndlessLine = line;
    action.EndlessIntervalMs = intervalMs;
    return action;
}

TScriptedAction TScriptedAction::Transfer(const QByteArray& data) {
    TScriptedAction action;
    action.Data = data;
    return action;
}

namespace {

QString Base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

QJsonObject ActionToJson(const TScriptedAction& action) {
    QJsonObject json;
    if (action.Reply)
        json[QStringLiteral("reply_b64")] = Base64(*action.Reply);
    if (action.Silence)
        json[QStringLiteral("silence")] = true;
    if (action.Close)
        json[QStringLiteral("close")] = true;
    if (action.DribbleMs > 0)
        json[QStringLiteral("dribble_ms")] = action.DribbleMs;
    if (action.DelayMs > 0)
        json[QStringLiteral("delay_ms")] = action.DelayMs;
    if (!action.EndlessLine.isEmpty()) {
        json[QStringLiteral("endless_b64")] = Base64(action.EndlessLine);
        json[QStringLiteral("endless_interval_ms")] = action.EndlessIntervalMs;
    }
    if (!action.PasvAddress.isEmpty())
        json[QStringLiteral("pasv_address")] = action.PasvAddress;
    if (action.Data)
        json[QStringLiteral("data_b64")] = Base64(*action.Data);
    if (action.Preliminary)
        json[QStringLiteral("preliminary_b64")] = Base64(*action.Preliminary);
    if (action.Final)
        json[QStringLiteral("final_b64")] = Base64(*action.Final);
    if (action.FinalDelayMs > 0)
        json[QStringLiteral("final_delay_ms")] = action.FinalDelayMs;
    if (action.DataDropAfter >= 0)
        json[QStringLiteral("data_drop_after")] = action.DataDropAfter;
    if (action.DataStallAfter >= 0)
        json[QStringLiteral("data_stall_after")] = action.DataStallAfter;
    if (!action.DataPattern.isEmpty()) {
        json[QStringLiteral("data_pattern_b64")] = Base64(action.DataPattern);
        json[QStringLiteral("data_count")] = action.DataCount;
    }
    if (action.NoDataConnection)
        json[QStringLiteral("no_data_connection")] = true;
    if (action.FinalFirst)
        json[QStringLiteral("final_first")] = true;
    if (!action.DataTlsCertificate.isEmpty()) {
        json[QStringLiteral("data_tls_cert")] = action.DataTlsCertificate;
        json[QStringLiteral("data_tls_key")] = action.DataTlsKey;
    }
    if (action.DataTlsNoCloseNotify)
        json[QStringLiteral("data_tls_no_close_notify")] = true;
    if (action.CloseControl == TScriptedAction::ccAfterPreliminary)
        json[QStringLiteral("close_control")] = QStringLiteral("after_preliminary");
    else if (action.CloseControl == TScriptedAction::ccAfterData)
        json[QStringLiteral("close_control")] = QStringLiteral("after_data");
    if (action.StartTls)
        json[QStringLiteral("start_tls")] = true;
    if (!action.ActiveForeignFrom.isEmpty()) {
        json[QStringLiteral("active_foreign_from")] = action.ActiveForeignFrom;
        json[QStringLiteral("active_foreign_data_b64")] = Base64(action.ForeignData);
    }
    return json;
}

} // namespace

struct TScriptedFtpServer::TImpl {
    bool Ipv6 = false;
    QString TlsCertificate;
    QString TlsKey;
    QTemporaryDir Dir;
    QProcess Process;
    quint16 Port = 0;
    QJsonArray Rules;
    std::optional<QJsonObject> Greeting;
    std::optional<QStringList> Features;
    int Epoch = 0;

    QString Path(const char* name) const { return Dir.filePath(QString::fromLatin1(name)); }

    // Replaced atomically, so the server never reads half a script.
    void WriteScript() const {
        QJsonObject script;
        script[QStringLiteral("rules")] = Rules;
        script[QStringLiteral("epoch")] = Epoch;
        if (Greeting)
            script[QStringLiteral("greeting")] = *Greeting;
        if (Features)
            script[QStringLiteral("features")] = QJsonArray::fromStringList(*Features);
        QSaveFile file(Path("script.json"));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(script).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
            throw std::runtime_error("scripted FTP server: cannot write the script");
    }
};

TScriptedFtpServer::TScriptedFtpServer(bool ipv6) : TScriptedFtpServer(ipv6, {}, {}) {}

TScriptedFtpServer::TScriptedFtpServer(const QString& tlsCertificate, const QString& tlsKey)
    : TScriptedFtpServer(false, tlsCertificate, tlsKey) {}

TScriptedFtpServer::TScriptedFtpServer(bool ipv6, const QString& tlsCertificate, const QString& tlsKey)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->Ipv6 = ipv6;
    FImpl->TlsCertificate = tlsCertificate;
    FImpl->TlsKey = tlsKey;
    if (!FImpl->Dir.isValid())
        FailServerStart(QStringLiteral("Scripted FTP server: cannot create a temporary folder"), {});
    FImpl->WriteScript();
    QFile(FImpl->Path("commands.log")).open(QIODevice::WriteOnly);
    QStringList args{TestServerScript(QStringLiteral("scripted_ftp_server.py")),
                     QStringLiteral("--script"),
                     FImpl->Path("script.json"),
                     QStringLiteral("--host"),
                     ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"),
                     QStringLiteral("--command-log"),
                     FImpl->Path("commands.log"),
                     QStringLiteral("--event-log"),
                     FImpl->Path("events.log"),
                     QStringLiteral("--work-dir"),
                     FImpl->Dir.path(),
                     QStringLiteral("--clear-log"),
                     FImpl->Path("clear.bin")};
    if (!tlsCertificate.isEmpty())
        args << QStringLiteral("--tls-cert") << tlsCertificate << QStringLiteral("--tls-key") << tlsKey;
    FImpl->Port = StartTestServerProcess(FImpl->Process, args, FImpl->Path("server.err"),
                                         QStringLiteral("Scripted FTP server"));
}

TScriptedFtpServer::~TScriptedFtpServer() {
    StopTestServerProcess(FImpl->Process);
}

QString TScriptedFtpServer::Host() const {
    return FImpl->Ipv6 ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1");
}

quint16 TScriptedFtpServer::Port() const {
    return FImpl->Port;
}

void TScriptedFtpServer::On(const QString& command, const TScriptedAction& action, int occurrence) {
    QJsonObject rule = ActionToJson(action);
    rule[QStringLiteral("command")] = command.toUpper();
    if (occurrence > 0)
        rule[QStringLiteral("occurrence")] = occurrence;
    FImpl->Rules.append(rule);
    FImpl->WriteScript();
}

void TScriptedFtpServer::SetGreeting(const TScriptedAction& action) {
    FImpl->Greeting = ActionToJson(action);
    FImpl->WriteScript();
}

void TScriptedFtpServer::SetFeatures(const QStringList& features) {
    FImpl->Features = features;
    FImpl->WriteScript();
}

void TScriptedFtpServer::ClearRules() {
    FImpl->Rules = QJsonArray();
    FImpl->Greeting.reset();
    FImpl->WriteScript();
}

void TScriptedFtpServer::ResetCounts() {
    ++FImpl->Epoch;
    FImpl->WriteScript();
}

QStringList TScriptedFtpServer::Commands() const {
    QStringList lines;
    for (const QByteArray& line : RawCommands())
        lines << QString::fromUtf8(line);
    return lines;
}

QList<QByteArray> TScriptedFtpServer::RawCommands() const {
    return ReadLogLines(FImpl->Path("commands.log"));
}

void TScriptedFtpServer::ClearCommands() {
    QFile(FImpl->Path("commands.log")).resize(0);
}

QStringList TScriptedFtpServer::Events() const {
    QStringList lines;
    for (const QByteArray& line : ReadLogLines(FImpl->Path("events.log")))
        lines << QString::fromUtf8(line);
    return lines;
}

QList<QByteArray> TScriptedFtpServer::StoredFiles() const {
    QList<QByteArray> files;
    for (int n = 1;; ++n) {
        QFile file(FImpl->Dir.filePath(QStringLiteral("stor-%1.bin").arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            return files;
        files << file.readAll();
    }
}

QByteArray TScriptedFtpServer::ClearBytes() const {
    QFile file(FImpl->Path("clear.bin"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
