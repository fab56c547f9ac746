#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "engine/FtpConnection.h"
#include "engine/FtpFileCollector.h"
#include "engine/FtpInterfaces.h"
#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"

// Every line a logger delivers, with its level.
class TLogCapture {
public:
    explicit TLogCapture(TLogLevel level = logInfo);
    QStringList Messages() const;
    QStringList MessagesAt(TLogLevel level) const;
    bool Contains(const QString& message) const { return Messages().contains(message); }
    // True when any line holds the text.
    bool Mentions(const QString& text) const;
    void Clear() { FLines.clear(); }

    QObject Owner;
    TLogger* Logger;

private:
    QList<QPair<TLogLevel, QString>> FLines;
};

// A facade over its own client, logging into a capture.
class TEngineSession {
public:
    TEngineSession(const QString& host, quint16 port, const QString& user, const QString& password);
    // Connects through the facade and fails the test when that does not work.
    void Connect();

    TLogCapture Log;
    TFtpClient Ftp;
    std::shared_ptr<TFtpConnection> Connection;
};

// Bytes from the process-wide random generator: file contents no check can match by chance.
QByteArray RandomBytes(qsizetype size);

// A progress indicator that records what the transporters do with it.
class TRecordingProgress : public IProgressIndicator {
public:
    void SetPosition(qint64 position) override;
    void SetMaximum(qint64 maximum) override;
    qint64 GetMaximum() const override { return FMaximum; }
    void SetOnProgress(const TFtpProgressEvent& handler) override { FOnProgress = handler; }
    TFtpProgressEvent GetOnProgress() const override { return FOnProgress; }
    void Reset() override { FPosition = 0; }
    void Start() override;
    void SetStartPosition(qint64) override {}
    TTransferStatistics GetStatistics(qint64) override { return {}; }

    QList<qint64> Positions;
    QStringList Calls; // "max N", "start"

private:
    qint64 FPosition = 0;
    qint64 FMaximum = 0;
    TFtpProgressEvent FOnProgress;
};

// A collector with given lists, for paths no real walk would produce.
class TFixedCollector : public IFtpFileCollector {
public:
    TFixedCollector(const QStringList& directories, const QStringList& files)
        : FDirectories(directories), FFiles(files) {}
    TFtpClient* GetFtp() const override { return nullptr; }
    void SetFtp(TFtpClient*) override {}
    qint64 GetTotalSizeKB() const override { return 0; }
    void SetTotalSizeKB(qint64) override {}
    QStringList& GetDirectories() override { return FDirectories; }
    QStringList& GetFiles() override { return FFiles; }
    void Collect(const QString&, const QString&) override {}
    TLogger* GetLogger() const override { return nullptr; }
    void SetLogger(TLogger*) override {}
    bool GetFollowLinks() const override { return true; }
    void SetFollowLinks(bool) override {}
    qint64 GetMaxFolders() const override { return 0; }
    void SetMaxFolders(qint64) override {}
    void SetStopCheck(const std::function<bool()>&) override {}
    qint64 GetLeftOut() const override { return 0; }
    std::shared_ptr<TFtpConnectionPool> GetConnectionPool() const override { return nullptr; }
    void SetConnectionPool(const std::shared_ptr<TFtpConnectionPool>&) override {}

private:
    QStringList FDirectories;
    QStringList FFiles;
};
