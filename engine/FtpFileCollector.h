#pragma once
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"

// Raised when a tree walk must stop: the tree is deeper than the walk allows.
class EFtpTreeError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// Gathers the remote tree below a selection as flat lists of absolute paths.
class IFtpFileCollector {
public:
    virtual ~IFtpFileCollector() = default;

    virtual TFtpClient* GetFtp() const = 0;
    virtual void SetFtp(TFtpClient* ftp) = 0;
    virtual qint64 GetTotalSizeKB() const = 0;
    virtual void SetTotalSizeKB(qint64 totalSizeKB) = 0;
    // The lists may be read and sorted by the caller.
    virtual QStringList& GetDirectories() = 0;
    virtual QStringList& GetFiles() = 0;
    // Selected directory names and file names of the current directory, one per line (CR LF).
    virtual void Collect(const QString& selectedDirs, const QString& selectedFiles) = 0;
    // Where the walk reports entries it leaves out (hostile names, directories already
    // walked); none by default.
    virtual TLogger* GetLogger() const = 0;
    virtual void SetLogger(TLogger* logger) = 0;
};

// Walks the selected remote directories breadth first with the FTP client itself (one CWD,
// one listing, one PWD and one CDUP per directory) and collects every directory and file
// below them. Errors of the client end the walk and reach the caller.
class TFtpFileCollector : public IFtpFileCollector {
public:
    // Levels below the start directory that the walk enters at most.
    static constexpr int MaxDepth = 100;

    TFtpClient* GetFtp() const override { return FFtp.data(); }
    void SetFtp(TFtpClient* ftp) override { FFtp = ftp; }
    qint64 GetTotalSizeKB() const override { return FTotalSizeKB; }
    void SetTotalSizeKB(qint64 totalSizeKB) override { FTotalSizeKB = totalSizeKB; }
    QStringList& GetDirectories() override { return FDirectories; }
    QStringList& GetFiles() override { return FFiles; }
    void Collect(const QString& selectedDirs, const QString& selectedFiles) override;
    TLogger* GetLogger() const override { return FLogger.data(); }
    void SetLogger(TLogger* logger) override { FLogger = logger; }

    // Sorts paths ascending, case-insensitively in the user's locale order, so that every
    // directory stands before the directories below it.
    static void SortPaths(QStringList& paths);

private:
    struct TPendingDir {
        QString Path;
        int Depth = 1;
    };

    void ProcessNextDirectory();
    void Note(const QString& pattern, const QStringList& args);

    QPointer<TFtpClient> FFtp;
    QPointer<TLogger> FLogger;
    qint64 FTotalSizeKB = 0;
    QStringList FDirectories;
    QStringList FFiles;
    QList<TPendingDir> FWork;
    qsizetype FNextWork = 0;
    QSet<QString> FWalked;
};
