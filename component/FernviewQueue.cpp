// TMwFernview: the transfer queue. With UseTransferQueue on, the transfer commands add rows to
// the queue and return; a TFtpQueueRunner moves them on sessions of its own, off the GUI
// thread, while the session's own connection stays free for browsing.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "component/Fernview.h"
#include "component/FernviewSessionThread.h"
#include "engine/FtpFileCollector.h"
#include "engine/FtpFolderLink.h"
#include "engine/FtpNames.h"
#include "engine/FtpPartialDownload.h"
#include "engine/FtpQueueRunner.h"
#include "engine/FtpSessionSettings.h"
#include "ftp/FtpHostSpec.h"
#include "ftp/FtpListText.h"
#include "ftp/FtpText.h"
#include "platform/TextFormat.h"
#include "view/FtpListView.h"

bool TMwFernview::Queueing() const {
    return FUseTransferQueue && FQueueRunner;
}

TFtpServerIdentity TMwFernview::ServerIdentity() const {
    TFtpServerIdentity server;
    if (const TFtpClient* ftp = Ftp()) {
        // "host:port" in the Host setting names the port: the row keeps the two apart.
        if (!ParseFtpHost(ftp->Host(), ftp->Port(), server.Host, server.Port)) {
            server.Host = ftp->Host();
            server.Port = ftp->Port();
        }
        server.Login = ftp->Username();
    }
    server.Protocol = FProtocol == fpSftp     ? QStringLiteral("sftp")
                      : FProtocol == fpFtpTls ? QStringLiteral("ftpes")
                                              : QStringLiteral("ftp");
    return server;
}

// After the login: the transfer sessions open like this one (its settings, its accepted
// certificate, its UTF-8 choice), at the first row.
void TMwFernview::StartQueueRunner() {
    StopQueueRunner();
    TFtpClient* ftp = Ftp();
    if (!FUseTransferQueue || !ftp)
        return;
    TFtpSessionSettings settings = TFtpSessionSettings::Of(*ftp, FConnection->GetUseUTF8());
    settings.ResumePartials = FConnection->GetResumePartials();
    settings.ResumeUploads = false; // an upload continues a remote file only when the user said so
    FQueue->OnBatchFinished = [this] { ListUploadedFolder(); };
    FQueue->OnRowEnded = [this](const TFtpTransferRow& row) { QueuedRowEnded(row); };
    FQueueRunner = std::make_shared<TFtpQueueRunner>(*FQueue, settings, ServerIdentity());
    FQueueRunner->SetLogger(FtpLogger());
    FQueue->SetRunner(FQueueRunner);
}

// A disconnect stops the rows that are queued or running; they stay, to be tried again.
void TMwFernview::StopQueueRunner() {
    if (!FQueueRunner)
        return;
    if (FQueue->Busy()) {
        FQueue->StopAll();
        LogInfo(TFernviewText::Id("The transfer queue was stopped: the connection closes"));
    }
    FQueue->SetRunner(nullptr);
    // Its workers abort and close their sessions on their own threads; the runner goes once
    // the last has ended, so a server that is slow to answer ABOR or QUIT holds up nothing.
    const std::shared_ptr<TFtpQueueRunner> ending = std::move(FQueueRunner);
    ending->Shutdown();
    if (ending->WorkerCount() == 0)
        return;
    FEndingRunners.append(ending);
    TFtpQueueRunner* raw = ending.get();
    ending->OnAllEnded = [this, raw] {
        QMetaObject::invokeMethod(
            this,
            [this, raw] {
                FEndingRunners.removeIf([raw](const std::shared_ptr<TFtpQueueRunner>& r) { return r.get() == raw; });
            },
            Qt::QueuedConnection);
    };
}

void TMwFernview::StopTransferQueueAtOnce() {
    if (FQueueRunner)
        FQueueRunner->DropAll();
    for (const std::shared_ptr<TFtpQueueRunner>& ending : FEndingRunners)
        ending->DropAll();
    FQueue->StopAll();
}

// The listed folder's path of a name (the server's own name of the folder), else the
// session's current folder's.
QString TMwFernview::RemotePathOf(const QString& name) {
    return TFtpNames::JoinRemote(SessionFolder(), name);
}

// The folder listed, else the one the server names. Its PWD goes over the session's client,
// on the session thread: from the GUI thread only while no job runs there (a job may be
// waiting for the GUI thread); with one running, the folder is not known and is empty.
QString TMwFernview::SessionFolder() {
    if (!FListedDir.isEmpty())
        return FListedDir;
    if (!OnGuiThread())
        return FConnection->CurrentDir();
    if (FSessionThread->Busy())
        return QString();
    return FSessionThread->CallOnSession([this] { return FConnection->CurrentDir(); });
}

// Asked on the GUI thread before the row is queued, once per file until an answer "for all".
bool TMwFernview::DecideTarget(TFtpTransferRow& row) {
    TFtpTargetExistsQuestion question;
    question.Direction = row.Direction;
    question.SourceSize = row.Size;
    TFtpTargetExistsDecider::TNameTaken nameTaken;
    if (row.Direction == tdDownload) {
        const QFileInfo target(row.LocalPath);
        if (!target.exists() && !target.isSymLink())
            return true;
        if (target.isDir() && !target.isSymLink()) {
            FtpLogger()->Error(FormatText(Text(TFernviewText::Id("\"%0:s\" is a folder; a file cannot replace it")),
                                          {row.LocalPath}));
            return false;
        }
        question.SourcePath = row.RemotePath;
        question.TargetPath = row.LocalPath;
        question.TargetSize = target.size();
        question.TargetTime = target.lastModified();
        nameTaken = [](const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    } else {
        // What the listed folder shows is what is known of the server's side; with no folder
        // listed, the list is empty and nothing is known.
        const QString folder = FListedDir;
        if (folder.isEmpty() || TFtpNames::JoinRemote(folder, row.Name) != row.RemotePath)
            return true; // inside a folder being uploaded: it is filled
        QSet<QString> listed;
        const TExtraFileData* existing = nullptr;
        for (int i = 0; i < FListView->ItemCount(); ++i) {
            const TExtraFileData* data = FListView->ItemData(i);
            listed.insert(data->Name);
            if (data->Name == row.Name)
                existing = data;
        }
        if (!existing)
            return true;
        if (existing->IsDirectory) {
            FtpLogger()->Error(FormatText(
                Text(TFernviewText::Id("\"%0:s\" is a folder on the server; a file cannot replace it")), {row.Name}));
            return false;
        }
        const QFileInfo source(row.LocalPath);
        question.SourcePath = row.LocalPath;
        question.SourceTime = source.lastModified();
        question.TargetPath = row.RemotePath;
        question.TargetSize = existing->Size;
        nameTaken = [listed, folder](const QString& path) {
            return path.startsWith(folder) && listed.contains(QFileInfo(path).fileName());
        };
    }
    const TFtpTargetDecision decision = FQueue->TargetExists().Decide(question, nameTaken);
    switch (decision.Step) {
    case tpOverwrite:
        row.ReplaceTarget = true;
        return true;
    case tpResume:
        if (row.Direction == tdUpload)
            row.ResumeTarget = true;
        else
            row.ReplaceTarget = true; // a partial copy of it continues; else a complete copy replaces it
        return true;
    case tpWriteAsNew:
        if (row.Direction == tdDownload) {
            row.LocalPath = decision.TargetPath;
        } else {
            row.RemotePath = decision.TargetPath;
        }
        row.Name = QFileInfo(decision.TargetPath).fileName();
        return true;
    case tpSkip:
        break;
    }
    LogInfo(TFernviewText::Id("Skipped \"%0:s\": %1:s"), {TFtpNames::Visible(row.Name), decision.Reason});
    return false;
}

int TMwFernview::QueueRows(QList<TFtpTransferRow> rows) {
    if (!OnGuiThread())
        return OnGui([&] { return QueueRows(rows); }); // the queue and its questions are the GUI's
    int skipped = 0;
    return int(AddToQueue(std::move(rows), skipped).size());
}

QList<int> TMwFernview::AddToQueue(QList<TFtpTransferRow> rows, int& skipped) {
    skipped = 0;
    if (!Queueing() || !FtpConnected())
        return {};
    QList<TFtpTransferRow> accepted;
    for (TFtpTransferRow& row : rows) {
        row.Server = ServerIdentity();
        row.ReplaceTarget = false;
        row.ResumeTarget = false;
        if (DecideTarget(row))
            accepted.append(row);
        else
            ++skipped;
    }
    if (accepted.isEmpty())
        return {};
    if (accepted.size() == 1)
        LogInfo(TFernviewText::Id("1 file was added to the transfer queue"));
    else
        LogInfo(TFernviewText::Id("%0:s files were added to the transfer queue"), {QString::number(accepted.size())});
    return FQueue->Add(accepted);
}

void TMwFernview::QueueForCommand(TFtpTransferDirection direction, const QList<TFtpTransferRow>& rows) {
    if (!OnGuiThread())
        return OnGui([&] { QueueForCommand(direction, rows); }); // the queue and its questions are the GUI's
    TQueuedCommand command;
    command.Direction = direction;
    const QList<int> ids = AddToQueue(rows, command.Skipped);
    for (int id : ids) {
        const int index = FQueue->IndexOf(id);
        if (index < 0)
            continue;
        // A row may have ended in Add already (a runner that refuses it at once).
        switch (FQueue->At(index).State) {
        case tsQueued:
        case tsRunning:
            command.Waiting.insert(id);
            break;
        case tsDone:
            ++command.Done;
            break;
        case tsFailed:
            ++command.Failed;
            break;
        case tsStopped:
            ++command.Stopped;
            break;
        case tsSkipped:
            ++command.Skipped;
            break;
        }
    }
    if (command.Waiting.isEmpty())
        EndQueuedCommand(command);
    else
        FQueuedCommands.append(command);
}

void TMwFernview::QueuedRowEnded(const TFtpTransferRow& row) {
    for (qsizetype i = 0; i < FQueuedCommands.size(); ++i) {
        TQueuedCommand& command = FQueuedCommands[i];
        if (!command.Waiting.remove(row.Id))
            continue;
        command.Done += row.State == tsDone;
        command.Failed += row.State == tsFailed;
        command.Stopped += row.State == tsStopped;
        command.Skipped += row.State == tsSkipped;
        if (command.Waiting.isEmpty())
            EndQueuedCommand(FQueuedCommands.takeAt(i));
        return;
    }
}

// Raised from the event loop, never from inside a change of the queue, so that the handler
// may use the component and the queue freely.
void TMwFernview::EndQueuedCommand(const TQueuedCommand& command) {
    QMetaObject::invokeMethod(
        this,
        [this, command] {
            if (FDestroying)
                return;
            const QStringList counts = {QString::number(command.Done), QString::number(command.Failed),
                                        QString::number(command.Stopped), QString::number(command.Skipped)};
            if (command.Direction == tdDownload) {
                LogInfo(TFernviewText::Id("Queued download ended. Done: %0:s, failed: %1:s, stopped: %2:s, skipped: %3:s"),
                        counts);
                if (OnDownloadComplete)
                    OnDownloadComplete(this);
            } else {
                LogInfo(TFernviewText::Id("Queued upload ended. Done: %0:s, failed: %1:s, stopped: %2:s, skipped: %3:s"),
                        counts);
                if (OnUploadComplete)
                    OnUploadComplete(this);
            }
        },
        Qt::QueuedConnection);
}

void TMwFernview::QueueGetFile(const QString& name, const QString& local, qint64 size) {
    TFtpTransferRow row;
    row.Name = name;
    row.Direction = tdDownload;
    row.RemotePath = RemotePathOf(name);
    row.LocalPath = local;
    row.Size = size;
    QueueForCommand(tdDownload, {row});
}

// Every collected file becomes a row; the folders are made at once (a folder that is there
// already is filled), and so are the local links for links to collected folders. A name that cannot be a local name is left out with a line.
void TMwFernview::QueueDownload(const std::shared_ptr<IFtpFileCollector>& collector, const QString& folder) {
    const QString base = FConnection->CurrentDir();
    const auto localPathOf = [&](const QString& remotePath) -> QString {
        QString rest = remotePath.startsWith(base) ? remotePath.mid(base.size()) : QString();
        if (!base.endsWith(u'/') && !rest.startsWith(u'/'))
            rest.clear();
        if (rest.startsWith(u'/'))
            rest.remove(0, 1);
        const QStringList names = rest.split(u'/');
        for (const QString& name : names) {
            if (!TFtpNames::IsSafeLocalName(name)) {
                LogInfo(TFernviewText::Id("Refusing \"%0:s\": \"%1:s\" cannot be a local name"),
                        {FtpText::Printable(remotePath), FtpText::Printable(name)});
                return QString();
            }
        }
        return TFtpNames::JoinLocal(folder, names.join(u'/'));
    };
    QStringList& directories = collector->GetDirectories();
    TFtpFileCollector::SortPaths(directories);
    for (const QString& remoteDir : directories) {
        const QString localDir = localPathOf(remoteDir);
        if (!localDir.isEmpty() && !QFileInfo(localDir).isDir() && !QDir().mkpath(localDir))
            LogInfo(TFernviewText::Id("Failed to create directory \"%s\""), {FtpText::Printable(localDir)});
    }
    const QHash<QString, QString> sources = collector->GetFileLinkTargets();
    // The listed sizes (the walk's, and the list's for selected files): the panel shows them
    // at once, and a large file goes in ranges. A size the listing did not give stays unknown.
    QHash<QString, qint64> listedSizes;
    OnGui([&] {
        for (int i = 0; i < FListView->ItemCount(); ++i) {
            const TExtraFileData* data = FListView->ItemData(i);
            if (!data->IsDirectory && !data->IsLinkOfUnknownKind && data->Size > 0)
                listedSizes.insert(TFtpNames::JoinRemote(base, data->Name), data->Size);
        }
    });
    const QHash<QString, TFtpListedFacts> facts = collector->GetFileFacts();
    for (auto it = facts.cbegin(); it != facts.cend(); ++it)
        if (it.value().Size >= 0)
            listedSizes.insert(it.key(), it.value().Size);
    QList<TFtpTransferRow> rows;
    for (const QString& remoteFile : collector->GetFiles()) {
        const QString localFile = localPathOf(remoteFile);
        if (localFile.isEmpty())
            continue;
        TFtpTransferRow row;
        row.Name = QFileInfo(localFile).fileName();
        row.Direction = tdDownload;
        row.RemotePath = sources.value(remoteFile, remoteFile);
        row.LocalPath = localFile;
        row.Size = listedSizes.value(remoteFile, -1);
        rows.append(row);
    }
    MakeQueuedFolderLinks(collector->GetFolderLinks(), localPathOf);
    QueueForCommand(tdDownload, rows);
}

// As an unqueued folder download makes them: a link to a folder of the tree becomes a local
// link to the same place, relative to its own folder; one that is there already is kept.
void TMwFernview::MakeQueuedFolderLinks(const QList<TFtpCollectedLink>& links,
                                        const std::function<QString(const QString&)>& localPathOf) {
    int failures = 0;
    for (const TFtpCollectedLink& link : links) {
        const QString localLink = localPathOf(link.Path);
        const QString localTarget = localPathOf(link.Target);
        if (localLink.isEmpty() || localTarget.isEmpty())
            continue; // refused with a line
        TFtpFolderLink folderLink(localLink, localTarget);
        switch (folderLink.Make()) {
        case TFtpFolderLink::flKept:
            break;
        case TFtpFolderLink::flMade:
            LogInfo(TFernviewText::Id("Link \"%0:s\" to \"%1:s\""),
                    {FtpText::Printable(localLink), FtpText::Printable(folderLink.Relative())});
            break;
        case TFtpFolderLink::flFailed:
            FtpLogger()->Error(FormatText(Text(TFernviewText::Id("Failed to create link \"%0:s\": %1:s")),
                                          {FtpText::Printable(localLink), folderLink.Error()}));
            ++failures;
            break;
        }
    }
    if (failures > 0)
        FtpLogger()->Error(FormatText(Text(TFernviewText::Id("Not complete: %0:s links to folders could not be made")),
                                      {QString::number(failures)}));
}

// Files become rows at once; a folder is walked here (regular files only, partial copies of
// downloads left out, links to folders not followed) and its folders are made on the session
// first, so that the rows find them.
void TMwFernview::QueueUpload(const QStringList& paths, TCommandRun& run) {
    QList<TFtpTransferRow> rows;
    QStringList remoteDirs;
    const QString remoteFolder = SessionFolder(); // one PWD at most, not one a file
    const auto addFile = [&](const QString& localPath, const QString& remoteRelative) {
        if (TFtpPartialDownload::IsPartialCopy(localPath)) {
            LogInfo(TFernviewText::Id("Skipping \"%s\": the partial copy of an unfinished download"),
                    {FtpText::Printable(localPath)});
            return;
        }
        TFtpTransferRow row;
        row.Name = QFileInfo(localPath).fileName();
        row.Direction = tdUpload;
        row.LocalPath = localPath;
        row.RemotePath = TFtpNames::JoinRemote(remoteFolder, remoteRelative);
        row.Size = QFileInfo(localPath).size();
        rows.append(row);
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.exists() && !info.isDir() && !info.isFile()) {
            LogInfo(TFernviewText::Id("Skipping \"%s\": not a regular file or folder"), {FtpText::Printable(path)});
            continue;
        }
        if (!info.isDir()) {
            addFile(path, info.fileName());
            continue;
        }
        const QString folder = QDir::cleanPath(info.absoluteFilePath());
        const QString name = QFileInfo(folder).fileName();
        if (name.isEmpty() || FtpListText::IsSelfOrParentName(name)) {
            LogInfo(TFernviewText::Id("Refusing to upload \"%s\": a file-system root has no folder name"), {path});
            continue;
        }
        remoteDirs.append(name);
        QDirIterator walk(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString entry = walk.next();
            const QFileInfo entryInfo = walk.fileInfo();
            const QString relative = name + QStringLiteral("/") + QDir(folder).relativeFilePath(entry);
            if (entryInfo.isDir()) {
                if (!entryInfo.isSymLink())
                    remoteDirs.append(relative);
            } else if (entryInfo.isFile()) {
                addFile(entry, relative);
            }
        }
    }
    if (!remoteDirs.isEmpty()) {
        run.ListFolder = true; // the new folders show at once
        const TBusyScope busy(*this);
        std::sort(remoteDirs.begin(), remoteDirs.end());
        for (const QString& dir : remoteDirs)
            if (!FConnection->MakeDir(TFtpNames::JoinRemote(remoteFolder, dir)))
                LogInfo(TFernviewText::Id("Directory \"%s\" was not created; its files go into it if it exists"),
                        {FtpText::Printable(dir)});
    }
    // In one go on the GUI thread: the rows may end before it takes its next event.
    OnGui([&] {
        const qsizetype queuedBefore = FQueue->Count();
        QueueForCommand(tdUpload, rows);
        if (FQueue->Count() > queuedBefore)
            FUploadedInto = FListedDir;
    });
}

// Once the queue's uploads into the listed folder are over, the list shows what the server
// holds now; when a command runs then, once it has ended (its own listing may have come
// before the last upload ended).
void TMwFernview::ListUploadedFolder() {
    const QString folder = FUploadedInto;
    FUploadedInto.clear();
    if (folder.isEmpty() || folder != FListedDir)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, folder] {
            if (CommandRunning()) {
                FRelistWhenIdle = folder;
                return;
            }
            if (FtpConnected() && folder == FListedDir)
                HandleWindowInput([this] { RefreshListing(); });
        },
        Qt::QueuedConnection);
}

QString TMwFernview::QueueCheckFolder() {
    return FUseTransferQueue ? SessionFolder() : QString();
}

bool TMwFernview::ConfirmQueuePaths(const QStringList& names, const QString& folder) {
    if (!FUseTransferQueue || !FQueue->Busy())
        return true;
    const TFtpServerIdentity server = ServerIdentity();
    for (const QString& name : names) {
        if (name.isEmpty() || !FQueue->RemotePathInUse(server, TFtpNames::JoinRemote(folder, name)))
            continue;
        if (!ConfirmFmt(TFernviewText::Id("\"%0:s\" is used by the transfer queue. Go on all the same?"),
                        {TFtpNames::Visible(name)}))
            return false;
    }
    return true;
}
