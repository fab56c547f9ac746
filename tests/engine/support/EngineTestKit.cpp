#include "tests/engine/support/EngineTestKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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

QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}
