#include "tests/engine/support/EngineTestKit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TLogCapture::TLogCapture(TLogLevel level) : Logger(new TLogger(&Owner)) {
    Logger->SetLogLevel(level);
    Logger->OnLog = [this](QObject*, TLogLevel lineLevel, const QString& message) {
        FLines.append({lineLevel, message});
    };
}

QStringList TLogCapture::Messages() const {
    QStringList messages;
    for (const auto& line : FLines)
        messages << line.second;
    return messages;
}

QStringList TLogCapture::MessagesAt(TLogLevel level) const {
    QStringList messages;
    for (const auto& line : FLines)
        if (line.first == level)
            messages << line.second;
    return messages;
}

bool TLogCapture::Mentions(const QString& text) const {
    for (const auto& line : FLines)
        if (line.second.contains(text))
            return true;
    return false;
}

TEngineSession::TEngineSession(const QString& host, quint16 port, const QString& user,
                               const QString& password)
    : Connection(std::make_shared<TFtpConnection>()) {
    Ftp.SetHost(host);
    Ftp.SetPort(port);
    Ftp.SetUsername(user);
    Ftp.SetPassword(password);
    Ftp.SetTransferType(ftBinary);
    Ftp.SetReadTimeout(10);
    Ftp.SetConnectTimeout(10);
    Connection->SetFtp(&Ftp);
    Connection->SetLogger(Log.Logger);
}

void TEngineSession::Connect() {
    ASSERT_TRUE(Connection->Connect(QString())) << Log.Messages().join(u'\n').toStdString();
}

QStringList WireCommands(const QStringList& commands) {
    static const QStringList setup{QStringLiteral("EPSV"), QStringLiteral("PASV"), QStringLiteral("EPRT"),
                                   QStringLiteral("PORT"), QStringLiteral("TYPE")};
    QStringList result;
    for (const QString& line : commands)
        if (!setup.contains(line.section(u' ', 0, 0).toUpper()))
            result << line;
    return result;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

QMap<QString, QByteArray> Snapshot(const QString& root) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        entries.insert(relative, QFileInfo(path).isDir() ? QByteArray("<dir>") : ReadFile(path));
    }
    return entries;
}

QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

void TRecordingProgress::SetPosition(qint64 position) {
    if (position == FPosition)
        return;
    FPosition = position;
    Positions << position;
    if (FOnProgress)
        FOnProgress(nullptr, position, FMaximum);
}

void TRecordingProgress::SetMaximum(qint64 maximum) {
    FMaximum = maximum;
    FPosition = 0;
    Calls << QStringLiteral("max %1").arg(maximum);
}

void TRecordingProgress::Start() {
    FPosition = 0;
    Calls << QStringLiteral("start");
}
