#pragma once
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "component/FernviewJob.h"
#include "component/FernviewThreadCall.h"
#include "component/FtpOptions.h"
#include "engine/FtpInterfaces.h"
#include "engine/FtpSimpleLogger.h"
#include "engine/FtpTransferQueue.h"
#include "ftp/FtpClient.h"
#include "platform/TextLookup.h"
#include "view/FtpNavigationHistory.h"

Q_DECLARE_METATYPE(TFtpProtocol)

class QAction;
class QActionGroup;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;
class QSplitter;
class TCenterPanel;
class TDirectoryPanel;
class TFernviewEventGate;
struct TFtpCollectedLink;
class TFernviewSessionThread;
class TFtpListView;
class TLogPanel;
class TFtpQueueRunner;

// What the host allows the browser component to do beyond browsing.
enum TFtpPrivilege {
    cpAllowDelete,       // the Delete command and the Delete key
    cpAllowDownload,     // getting single files and the Download command
    cpAllowNewFolder,    // the New folder command
    cpAllowUpload,       // accepting files dropped onto the component
    cpAllowRename,       // the Rename command and in-place editing of names
    cpSwitchTransferType // the "Transfer type" menu
};
using TFtpPrivileges = TByteSet<TFtpPrivilege>;

// Handlers of the component's events; Sender is the component unless said otherwise.
using TNotifyEvent = std::function<void(QObject* Sender)>;
// Asks the host for the local name of a single file about to be fetched; an empty answer
// cancels the download.
using TGetLocalFileEvent =
    std::function<void(QObject* Sender, const QString& RemoteFilename, QString& LocalFileName)>;
// Mouse events over the remote file list, in the list view's coordinates.
using TMouseEventHandler = std::function<void(QMouseEvent* event)>;

// What the component is doing: one value, changed only by TMwFernview::SetMode, which applies
// the enabling rules, the list's state and the acceptance of drops.
enum TFernviewMode {
    fmIdle,    // no command runs
    fmRunning, // a command runs; the list stays as it is (a short command, a question on screen)
    fmBusy,    // a command works on the server for longer: the list is disabled
    fmListing  // busy, and the list is being filled anew
};

// TMwFernview, the visual FTP browser: a panel that a host window places and sizes. It owns an
// FTP client ("IdFTP"), the session facade over it, a logger, the batch transporters, two
// progress indicators, the option objects, and its panels: the directory bar on top, the
// remote file list in the middle and the log window at the bottom, below a splitter.
//
// The class spreads over one source file per concern:
//   Fernview.cpp            structure and life cycle: creation, Loaded, destruction,
//                           properties, the busy state, error and confirmation services
//   FernviewConnection.cpp  FtpConnect, FtpDisconnect, FtpConnected
//   FernviewTls.cpp         FTP over TLS at connect: trusted certificates and the question
//                           about one that fails verification
//   FernviewSsh.cpp         SFTP at connect: the host key question, a refused changed key,
//                           key passphrases and keyboard-interactive questions
//   FernviewNavigation.cpp  ChangeDir, ChangeToParent, RefreshListing and its two steps
//   FernviewProgress.cpp    the FTP client's work notifications and the progress line
//   FernviewEvents.cpp      where keys and list changes enter the component
//   FernviewCommands.cpp    the command set: actions, popup menu, enabling rules
//   FernviewTransfer.cpp    OpenSelected, DownloadSelection, drops and UploadFiles
//   FernviewManagement.cpp  DeleteSelection, rename, new folder
//   FernviewRunner.cpp      the command runner (jobs), the mode, stopping and cancelling
//   FernviewWaiting.cpp     waiting for a job through the event gate, the stop command,
//                           deferred deletion
//
// Every command is a job (TFernviewJob) that enters through RunCommand, which refuses it while
// another one runs and holds the mode. Its protocol work runs on the session's own thread
// (TFernviewSessionThread), which owns the use of the session's FTP client; what touches
// widgets, asks the user or raises the host's events is done on the GUI thread, the session
// thread waiting for it. The job's end (a stop told from a failure, the listing's OnChange,
// the final events) is applied on the GUI thread. The window's own input starts a job and
// returns; a published function waits for its job in one place (WaitForJob), the only nested
// event loop, through one gate (TFernviewEventGate): the window paints and scrolls, input that
// could start or change a command has no effect, Stop gets through.
class TMwFernview : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TFtpClient* Ftp READ Ftp WRITE SetFtp)
    Q_PROPERTY(QStringList FtpHistory READ FtpHistory WRITE SetFtpHistory)
    Q_PROPERTY(TLogger* FtpLogger READ FtpLogger WRITE SetFtpLogger)
    Q_PROPERTY(TOptionsBehaviour* FtpOptionsBehaviour READ FtpOptionsBehaviour WRITE SetFtpOptionsBehaviour)
    Q_PROPERTY(TOptionsView* FtpOptionsView READ FtpOptionsView WRITE SetFtpOptionsView)
    Q_PROPERTY(QString FtpRemoteDir READ FtpRemoteDir WRITE SetFtpRemoteDir)
    Q_PROPERTY(QString FtpVersion READ FtpVersion WRITE SetFtpVersion STORED false)
    Q_PROPERTY(bool UseTLS READ UseTLS WRITE SetUseTLS)
    Q_PROPERTY(TFtpProtocol Protocol READ Protocol WRITE SetProtocol)
    Q_PROPERTY(QString TrustFile READ TrustFile WRITE SetTrustFile)
    Q_PROPERTY(int ParallelTransfers READ ParallelTransfers WRITE SetParallelTransfers)
    Q_PROPERTY(bool UseTransferQueue READ UseTransferQueue WRITE SetUseTransferQueue)

public:
    // Creates every owned part in a fixed order. Without an owner, Loaded runs at once; a
    // host that gives an owner places the component and then calls Loaded itself.
    explicit TMwFernview(QWidget* owner = nullptr);
    // Disconnects first when connected, without OnDisconnect and without the closing line.
    ~TMwFernview() override;

    // Wires the events, applies the view options and logs the identification lines. Once.
    virtual void Loaded();

    // Published properties ---------------------------------------------------------------
    // The session's FTP client; setting it attaches another client (the old one is not
    // freed). A client that is destroyed leaves the session without a client. The commands use
    // it on the session's thread (its sockets are made there); the host sets its settings while
    // no command runs, and its work notifications and certificate question are called on the
    // GUI thread.
    TFtpClient* Ftp() const;
    void SetFtp(TFtpClient* ftp);
    TFtpPrivileges FtpClientPrivileges() const { return FFtpClientPrivileges; }
    // A change reaches the enabled states of the commands at once, drop acceptance at the next
    // end of the busy state; the "Transfer type" menu and editing of names stay as at Loaded.
    void SetFtpClientPrivileges(TFtpPrivileges privileges);
    // The directories visited so far (the directory bar's history).
    QStringList FtpHistory() const;
    void SetFtpHistory(const QStringList& history);
    // The component's own lines go here; the session keeps the logger it was given at creation.
    // A logger or option object that the host assigns is forgotten when it is destroyed (or
    // set to none): the component's own one stands in again.
    TLogger* FtpLogger() const { return FFtpLogger ? FFtpLogger.data() : FOwnLogger; }
    void SetFtpLogger(TLogger* logger) { FFtpLogger = logger; }
    TOptionsBehaviour* FtpOptionsBehaviour() const {
        return FFtpOptionsBehaviour ? FFtpOptionsBehaviour.data() : FOwnOptionsBehaviour;
    }
    void SetFtpOptionsBehaviour(TOptionsBehaviour* options) { FFtpOptionsBehaviour = options; }
    TOptionsView* FtpOptionsView() const {
        return FFtpOptionsView ? FFtpOptionsView.data() : FOwnOptionsView;
    }
    void SetFtpOptionsView(TOptionsView* options) { FFtpOptionsView = options; }
    // The directory the next FtpConnect opens after the login; empty: the login directory.
    QString FtpRemoteDir() const { return FFtpRemoteDir; }
    void SetFtpRemoteDir(const QString& dir) { FFtpRemoteDir = dir; }
    // Always "3.0"; writing it changes nothing.
    QString FtpVersion() const { return QStringLiteral("3.0"); }
    void SetFtpVersion(const QString&) {}
    // The protocol, handed to the FTP client by every FtpConnect: FTP (the default), explicit
    // FTP over TLS, or SFTP.
    TFtpProtocol Protocol() const { return FProtocol; }
    void SetProtocol(TFtpProtocol protocol) { FProtocol = protocol; }
    // Explicit FTP over TLS: Protocol is fpFtpTls. Setting it chooses FTP over TLS; clearing it
    // chooses FTP when FTP over TLS was chosen and leaves SFTP as it is.
    bool UseTLS() const { return FProtocol == fpFtpTls; }
    void SetUseTLS(bool useTls) {
        if (useTls)
            FProtocol = fpFtpTls;
        else if (FProtocol == fpFtpTls)
            FProtocol = fpFtp;
    }
    // The file that keeps the certificates the user trusts always (TFtpTrustStore); they are
    // trusted at every later connect to their host. Empty: nothing is kept, and "Trust always"
    // counts for the one connection only.
    QString TrustFile() const { return FTrustFile; }
    void SetTrustFile(const QString& fileName) { FTrustFile = fileName; }
    // How many connections a folder download or a drop upload uses at once (1 to 10): 1, the
    // default, keeps every transfer on the component's own connection; above 1 the extra
    // connections log in like it, transfer on worker threads while the window keeps painting,
    // and the file progress adds up their bytes.
    int ParallelTransfers() const;
    void SetParallelTransfers(int connections);

    // Off by default: every transfer runs inside its command, on the session's connection, as
    // the published functions have always done. On (a window that shows the queue): Get File,
    // Download, drops and Upload add rows to TransferQueue() and return at once; the rows move
    // on transfer connections of their own (up to ParallelTransfers at a time), off the GUI
    // thread, while the session's connection stays free for browsing.
    bool UseTransferQueue() const { return FUseTransferQueue; }
    void SetUseTransferQueue(bool use) { FUseTransferQueue = use; }
    // The queue of this component; it holds rows only while UseTransferQueue is on.
    TFtpTransferQueue& TransferQueue() const { return *FQueue; }
    // The server and login of the session now, as a queue row names it (never a password).
    TFtpServerIdentity ServerIdentity() const;
    // Adds rows (read back from an earlier run, say) as the commands do: an existing target is
    // asked about first (TFtpTargetExistsDecider); rows skipped are logged. Returns how many
    // were queued. Only while connected with UseTransferQueue on.
    int QueueRows(QList<TFtpTransferRow> rows);
    // The program closes: the queued and running rows stop (they stay, for the next start)
    // and the transfer sessions are cut at once rather than wound down, so that nothing waits
    // for a server.
    void StopTransferQueueAtOnce();

    // Events ---------------------------------------------------------------------------------
    TNotifyEvent OnChange;         // a listing of the current directory completed
    TNotifyEvent OnConnect;        // FtpConnect succeeded, after the first listing
    TNotifyEvent OnDisconnect;     // end of FtpDisconnect (never while being destroyed)
    TNotifyEvent OnAfterChangeDir; // ChangeDir changed the directory and listed it
    TNotifyEvent OnDownloadComplete;
    TNotifyEvent OnUploadComplete;
    TGetLocalFileEvent OnGetLocalFile;
    // Sender is the progress indicator. Only the handlers set before Loaded are used.
    TFtpProgressEvent OnFileProgress;
    TFtpProgressEvent OnFilesProgress;
    // A command ended early because StopOperation was called; after its busy state ended.
    TNotifyEvent OnStopped;
    // Mode() changed: a command started or ended, or entered or left its busy part.
    TNotifyEvent OnStateChange;
    // The component's own click and mouse handlers, handed to the list view by Loaded.
    TNotifyEvent OnClick;
    TMouseEventHandler OnMouseDown;
    TMouseEventHandler OnMouseMove;
    TMouseEventHandler OnMouseUp;

    // Connection (FernviewConnection.cpp) -------------------------------------------------
    // Checks the settings (raising an error for a missing host, user name or password, or a
    // missing client), asks for an empty password when allowed, logs in, negotiates UTF-8,
    // lists the start directory and raises OnConnect. False when the prompt was cancelled,
    // the login failed (reported through ReportError) or another command runs (logged).
    virtual bool FtpConnect();
    // The session's connected state; no log, no side effect.
    virtual bool FtpConnected();
    // Closes the connection if there is one, empties list, history and progress, and raises
    // OnDisconnect. May be called when not connected. False, with a log line, while another
    // command runs.
    virtual bool FtpDisconnect();

    // Navigation and listing (FernviewNavigation.cpp) -------------------------------------
    // Changes the working directory (passed to the server unchanged) and lists it; a refusal
    // is reported through ReportError and leaves everything as it was.
    void ChangeDir(const QString& dir);
    void ChangeToParent();
    // The folders shown in this connection, as a web browser keeps them: HistoryBack and
    // HistoryForward change to the folder before or after the one shown (Alt+Left, Alt+Right).
    void HistoryBack();
    void HistoryForward();
    const TFtpNavigationHistory& NavigationHistory() const { return FNavigation; }
    // Lists the current directory into the list view; nothing when not connected.
    void RefreshListing();
    // Raises OnChange.
    void DoChange();
    // The folder the list shows, as the server named it when it was listed; empty before the
    // first listing of a connection and when a listing ended before the server named it.
    QString ListedDir() const { return FListedDir; }
    // The list shows the root "/".
    bool ListedAtRoot() const { return FListedDir == QStringLiteral("/"); }

    // Progress (FernviewProgress.cpp) ------------------------------------------------------
    void FtpWorkBegin(QObject* ASender, TWorkMode AWorkMode, qint64 AWorkCountMax);
    void FtpWork(QObject* ASender, TWorkMode AWorkMode, qint64 AWorkCount);
    void FtpWorkEnd(QObject* ASender, TWorkMode AWorkMode);
    // One line per change of the whole percentage.
    void LogProgress(const TTransferStatistics& Stats);
    // Sets the file indicator's maximum for the next download (a single get of a listed
    // file) and starts it. The maximum lasts until that transfer ends; the get clears it
    // also when its transfer never began.
    void PrepareFileProgress(qint64 size);

    // File transfer (FernviewTransfer.cpp) -------------------------------------------------
    // Opens the selected folder, or gets the selected file into the local file that
    // OnGetLocalFile names (cpAllowDownload), asking before an existing file is replaced.
    void OpenSelected();
    // Asks for a local folder, collects the selected tree, asks once with its counts and
    // downloads it there.
    void DownloadSelection();
    // Uploads local files and folders (one path per line, CR LF) into the current remote
    // directory, lists it again and raises OnUploadComplete. Files that would replace listed
    // ones are uploaded only after one question; folders that exist are filled.
    void UploadFiles(const QString& FileNames);
    // The Upload command: local files or folders picked in the file dialog of the prompt
    // service, uploaded as a drop of them is. Only while connected, idle and with cpAllowUpload.
    void UploadChosen();
    // The Upload command's action ("Upload...", Ctrl+U): in the popup menu and for the host's
    // menus and tool bar; present exactly when cpAllowUpload was granted at Loaded.
    QAction* UploadAction() const { return FUploadAction; }

    // File management (FernviewManagement.cpp) ---------------------------------------------
    // Collects the selection with links never followed, asks once with the counts, deletes
    // it and lists the directory again. Only under the Delete command's conditions.
    void DeleteSelection();
    // Begins in-place editing of the selected item's name under the Rename command's conditions.
    void StartRename();
    // The end of an in-place edit of an item's name: renames the entry when the text differs.
    void ListViewEdited(int Item, QString& S);
    // Renames on the server and updates the selected item; a refusal is reported with the
    // server's reply code.
    void RenameItem(const QString& OldName, const QString& NewName);
    // Asks for a name and creates the folder.
    void NewFolder();
    // Creates a folder with the name as given and lists the directory again; false when not
    // connected, the name is blank or the server refused.
    bool CreateFolder(const QString& Name);

    // Running, waiting and stopping (FernviewRunner.cpp, FernviewWaiting.cpp) ----------
    TFernviewMode Mode() const { return FMode; }
    // A command runs (from its start to its end, its questions included).
    bool CommandRunning() const { return FMode != fmIdle; }
    // A command's job was started and its end is not applied yet. The window's own input
    // returns while it runs; a published function returns after it.
    bool JobRunning() const { return FJob != nullptr; }
    // The FTP client's wait hook, the progress indicators' and a batch's waits call it: on the
    // session thread it carries out a stop asked for (an abort, or closing a connection being
    // made); on the GUI thread it lets pending events through only when no job runs (a host
    // that drives the work notifications itself).
    void PassEvents();
    void FtpWait() { PassEvents(); }
    // True while a connect, a data transfer, a listing or a tree walk runs under the busy state
    // and no stop was asked for yet: the Stop command is enabled exactly then.
    bool CanStop() const;
    // Stops the running command: aborts the client's wait for the server at once (a transfer
    // with ABOR), closes a connection still being made, ends a walk before its next folder, a
    // batch before its next file. Once it has
    // ended, one line says that the user stopped it and OnStopped is raised. Does nothing when
    // no stop is possible.
    void StopOperation();
    // Ends the running command as soon as it can, whatever it is (the window closes): a
    // stoppable one stops; any other loses its connection at once. Its failures are logged
    // only. Nothing when no command runs.
    void CancelCommand();
    // The Stop command (Escape within the component); not part of the popup menu.
    QAction* StopAction() const { return FStopAction; }
    // A widget of the host (a Stop button) whose clicks pass the event gate while a stop is possible.
    void AddStopControl(QWidget* control);

    // The command set (FernviewCommands.cpp) -----------------------------------------------
    // Applies the enabling rules to every action and both list menus. Run whenever one of
    // their inputs changes and just before the popup menu opens.
    void ActionListUpdate();
    void TransferTypeAsciiClick();
    void TransferTypeBinaryClick();
    // The actions in the order of TFernviewCommand (Open ... Back); empty before Loaded.
    QAction* CommandAction(int command) const;
    QMenu* ViewStyleItem() const { return FViewStyleItem; }
    QMenu* SortOrderItem() const { return FSortOrderItem; }
    QMenu* TransferTypeItem() const { return FTransferTypeItem; }

    // State and services (Fernview.cpp) -----------------------------------------------------
    // The list is disabled while a command works on the server (fmBusy or fmListing).
    bool Busy() const { return FMode == fmBusy || FMode == fmListing; }
    // Busy: list disabled, its painting suspended, wait cursor over it, its item changes in
    // one batch, drops refused. Not busy: all undone, drops accepted exactly with
    // cpAllowUpload when idle. The component's own commands change it through TBusyScope.
    void SetBusy(bool value);
    // Applies the view options' columns to the list view.
    void UpdateColumns();
    // Logs the text at logError and shows it in an error box when ShowErrorDialog is set.
    void ReportError(const QString& text);
    // Formats a question ("%0:s" placeholders) and asks the behaviour options for Yes/No.
    bool ConfirmFmt(TTextId format, const QStringList& arguments);
    // "Transfer type set to ASCII" or "... Binary".
    void LogTransferType();
    // The save-file dialog used when the host leaves OnGetLocalFile unassigned.
    void DefaultGetLocalFile(QObject* Sender, const QString& RemoteFilename, QString& LocalFileName);
    // The FTP client library's name and version, for the line "Using %0:s".
    static QString FtpLibraryText();

    // Owned parts, for hosts and tests ------------------------------------------------------
    std::shared_ptr<IFtpConnection> Connection() const { return FConnection; }
    std::shared_ptr<IProgressIndicator> FileProgress() const { return FFileProgress; }
    std::shared_ptr<IProgressIndicator> FilesProgress() const { return FFilesProgress; }
    std::shared_ptr<IFtpFileDownloader> Downloader() const { return FDownloader; }
    std::shared_ptr<IFtpFileUploader> Uploader() const { return FUploader; }
    std::shared_ptr<IFtpFileDeleter> Deleter() const { return FDeleter; }
    QActionGroup* ActionList() const { return FActionList; }
    TDirectoryPanel* DirectoryPanel() const { return FDirectoryPanel; }
    TCenterPanel* CenterPanel() const { return FCenterPanel; }
    TFtpListView* ListView() const { return FListView; }
    TLogPanel* LogPanel() const { return FLogPanel; }
    QSplitter* Splitter() const { return FSplitter; }
    // A popup menu the host assigns before Loaded keeps its items; the commands follow them.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    // No form designer edits this widget: design mode never applies.
    bool IsDesigning() const { return false; }
    // True once the destructor has begun.
    bool IsDestroying() const { return FDestroying; }

protected:
    // Holds a mode (busy by default) for its lifetime and restores the one before it, also
    // when an error leaves the command.
    class TBusyScope {
    public:
        explicit TBusyScope(TMwFernview& owner, TFernviewMode mode = fmBusy);
        ~TBusyScope();
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

    private:
        TMwFernview& FOwner;
        TFernviewMode FPrevious;
    };

    using TCommandRun = TFernviewCommandRun;
    // The one way into a command: refuses it while another runs (a log line, false); runs
    // the work in the command's mode with stops possible where the command allows them; tells
    // a stop from a failure (a failure leaves by its error, once the mode is back to idle);
    // lists the folder when the work asks for it; logs the stop and raises OnStopped, then
    // OnChange and the work's own final events.
    bool RunCommand(TFernviewCommandKind kind, TFernviewJob::TWork work);
    void SetMode(TFernviewMode mode);
    void RestoreFocusAfterBusy();
    // Runs code on the GUI thread: at once there; from the session thread, which waits for it
    // (what touches widgets, questions, the host's events).
    // A stop asked for meanwhile (by the host's code) is carried out at once afterwards.
    template <class F> auto OnGui(F&& code) -> decltype(code()) {
        if (OnGuiThread())
            return code();
        struct TAfterwards {
            TMwFernview& Owner;
            ~TAfterwards() { Owner.ApplyInterrupt(); }
        } afterwards{*this};
        return CallOnThreadOf(FGuiPort, std::forward<F>(code));
    }
    bool OnGuiThread() const { return QThread::currentThread() == thread(); }

    // Drops of local files and folders: accepted while the component accepts drops (idle
    // with cpAllowUpload); each path is taken whole.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Runs the code of an event that entered the component (key, mouse, action, drop): an
    // error goes to the program's handler of uncaught errors, never into Qt's event loop.
    void HandleEvent(const std::function<void()>& code);
    // HandleEvent for the window's own input: the command it starts runs without being waited
    // for; its end is applied once its job has ended (an error then goes the same way).
    void HandleWindowInput(const std::function<void()>& code);

    // A deletion asked for (deleteLater) while the component waits or is busy, with its code
    // on the stack, is held until it is idle again.
    bool event(QEvent* event) override;
    // A new language: the commands, menus and panels take their texts anew; lines already
    // in the log stay as they were written.
    void changeEvent(QEvent* event) override;

private:
    // Creation steps (Fernview.cpp)
    void CreateEngineParts();
    void CreatePanels();
    void LoggerLog(QObject* sender, TLogLevel level, const QString& message);
    void PassMouseHandlers();
    void ApplyPanelVisibility();
    void AttachWorkNotifications();
    void CreateStopCommand();
    void CreateEventGate();
    // Asks for the held deletion once no command runs.
    void ReleaseHeldDeletion();
    // The rule of a command kind, for the runner.
    struct TCommandRule {
        const char* Name;   // in the line that refuses it
        TFernviewMode Mode; // the mode its work starts in
        bool Stoppable;     // its busy parts may be stopped
    };
    static const TCommandRule& RuleOf(TFernviewCommandKind kind);
    // The work of a job and the listing it asks for, on the session's thread; its end is
    // then applied on the GUI thread (JobDone).
    void RunJob(TFernviewJob& job);
    void JobDone(const std::shared_ptr<TFernviewJob>& job);
    void HandWorkNotificationsToGui();
    void RestoreWorkNotifications();
    // Waits for the job's work to end (FernviewWaiting.cpp): the one nested event loop.
    void WaitForJob(const TFernviewJob& job);
    // Waits for the end of the command that the window's own input started (its end applied).
    void WaitForWindowCommand();
    // The end of a job on the GUI thread: idle again, the stop line and OnStopped, OnChange and
    // the work's final events; a failure leaves by its error (logged only when cancelled).
    void FinishJob(TFernviewJob& job);
    // A stop or cancel of the running job was asked for (read by the work's stop checks).
    bool Stopping() const;
    // The interruption the running job's token asks for, carried out on the client's thread.
    void ApplyInterrupt() noexcept;
    // A failure of a cancelled command: logged, not raised.
    void LogCancelledFailure(const std::exception_ptr& error);
    void LogIdentification();
    void WatchFtpRemoval(TFtpClient* ftp);
    void ForgetFtp(QObject* removed);
    QString Text(TTextId messageId) const;
    void LogInfo(TTextId pattern, const QStringList& args = {});
    // A server text or error message as one printable line (FtpText::Printable), at logInfo.
    void LogRawInfo(const QString& message);

    // Connection steps (FernviewConnection.cpp)
    TFtpClient* RequireFtp() const;
    bool AskPassword(TFtpClient& ftp);
    void SetDefaultClientInfo(TFtpClient& ftp);
    void LogUtf8Agreement();
    void ReportVerificationSupport();
    QString MaskedPassword(const QString& text) const;
    bool ConnectWork(TCommandRun& run);
    bool ConnectStoppable(TFtpClient& ftp);
    void DisconnectWork();
    void ResetView();

    // TLS steps (FernviewTls.cpp)
    // The session's Connect in the chosen protocol; with TLS the certificates of the trust
    // file are trusted and the user is asked about one that fails verification, unless the
    // host gave the client a question of its own. SFTP goes to ConnectSsh.
    bool ConnectSession(TFtpClient& ftp);
    QStringList StoredFingerprints(const TFtpClient& ftp) const;
    TFtpCertificateDecision AskCertificateTrust(const TFtpCertificateInfo& certificate);
    QString CertificateQuestion(const TFtpCertificateInfo& certificate) const;
    void KeepTrusted(const TFtpCertificateInfo& certificate);
    // "TLS: <protocol> <cipher>" after a protected login.
    void LogTlsSession(const TFtpClient& ftp);

    // SSH steps (FernviewSsh.cpp)
    // The session's Connect over SFTP: the questions about an unknown host key, a key's
    // passphrase and keyboard-interactive prompts go to the prompt service (each only where
    // the host gave the client no handler of its own); a refused changed key is shown.
    bool ConnectSsh(TFtpClient& ftp);
    TSshHostKeyDecision AskHostKeyTrust(const TSshHostKeyCheck& check);
    bool AskKeyPassphrase(const QString& keyFile, QString& passphrase);
    bool AskLoginPrompt(const TFtpClient& ftp, const TSshLoginPrompt& prompt, QString& answer);
    // After a failed connect: a host key the client refused as changed or revoked is shown.
    void ReportRefusedHostKey(const TSshHostKeyCheck& check);

    // Listing steps (FernviewNavigation.cpp)
    // Lists the current directory into the list (under fmListing); false when stopped.
    bool ListFolder();
    void BeginListing(const QString& dir);
    void EndListing();
    // The entries of the listing; stopped tells that the user stopped it.
    TFtpListItems FetchListing(bool& stopped);
    void FillList(const TFtpListItems& entries);
    void ChangeDirWork(const QString& dir, TCommandRun& run);

    // The command set (FernviewCommands.cpp): built once by Loaded, step 7.
    void BuildCommandSet();
    void BuildTransferTypeMenu();
    void BuildUploadCommand();
    void RetranslateCommands();
    void ApplyActionImages();
    // The rules, with "at root" taken from the listed folder.
    void ApplyCommandRules();
    // An action's command, entered as an event.
    void RunAction(void (TMwFernview::*command)());
    void SetTransferType(TFtpTransferType type);
    // The selected item, -1 when none (FernviewTransfer.cpp).
    int SelectedIndex();
    // Where a rename's new name stands already: in the listed folder (its item) or elsewhere.
    struct TRenameTarget {
        bool Exists = false;
        int ListedItem = -1;
    };
    void RenameEntry(int item, const QString& oldName, const QString& newName);
    TRenameTarget RenameTargetOf(const QString& newName);
    void DownloadRaisingComplete(const std::function<void()>& transfer);
    void RenameListItem(int item, const QString& newName);
    QString RenameFailureText(const QString& oldName, const QString& newName);
    // The tree walk over the selected entries for a download or delete, stoppable, under the
    // busy state; a stop leaves by EFtpAborted.
    std::shared_ptr<IFtpFileCollector> CollectSelection(bool followLinks);
    // Runs a walk over the selected names (folders, files, their listed size in KB).
    using TSelectionWalk =
        std::function<std::shared_ptr<IFtpFileCollector>(const QString&, const QString&, qint64)>;
    std::shared_ptr<IFtpFileCollector> WalkSelection(const TSelectionWalk& walk);
    bool ConfirmDownload(IFtpFileCollector& collector);
    void OpenWork(TCommandRun& run);
    void DownloadWork(TCommandRun& run);
    // UploadFiles for paths given one by one (a drop): a path may hold CR LF.
    void UploadPaths(const QStringList& paths);
    void UploadWork(QStringList paths, TCommandRun& run);
    void DeleteWork(TCommandRun& run);
    bool CreateFolderWork(const QString& name, TCommandRun& run);
    // The deleter's pause on the session thread; a stop ends it.
    void PauseWithEvents(std::uint32_t milliseconds);
    QStringList PathsOfListedFiles(const QStringList& localPaths);

    // The transfer queue (FernviewQueue.cpp)
    bool Queueing() const;
    void StartQueueRunner();
    void StopQueueRunner();
    QString RemotePathOf(const QString& name);
    QString SessionFolder();
    // The target-exists question for one row; false when it is skipped.
    bool DecideTarget(TFtpTransferRow& row);
    void QueueGetFile(const QString& name, const QString& local, qint64 size);
    void QueueDownload(const std::shared_ptr<IFtpFileCollector>& collector, const QString& folder);
    void MakeQueuedFolderLinks(const QList<TFtpCollectedLink>& links,
                               const std::function<QString(const QString&)>& localPathOf);
    void QueueUpload(const QStringList& paths, TCommandRun& run);
    // The rows one command queued: its OnDownloadComplete or OnUploadComplete comes once, when
    // the last of them has ended (done, failed, skipped, stopped or removed), as an unqueued
    // transfer's comes whatever its outcome; a line sums the outcomes.
    struct TQueuedCommand {
        TFtpTransferDirection Direction = tdDownload;
        QSet<int> Waiting;
        int Done = 0;
        int Failed = 0;
        int Stopped = 0;
        int Skipped = 0; // asked before queueing or by the queue
    };
    // Queues the rows that the target-exists question lets through; their ids.
    QList<int> AddToQueue(QList<TFtpTransferRow> rows, int& skipped);
    void QueueForCommand(TFtpTransferDirection direction, const QList<TFtpTransferRow>& rows);
    void QueuedRowEnded(const TFtpTransferRow& row);
    void EndQueuedCommand(const TQueuedCommand& command);
    // A delete or rename of a path the queue uses asks first; false: leave it. folder: the
    // session's folder the names stand in, found beforehand on the session thread
    // (QueueCheckFolder), as the question is asked on the GUI thread.
    bool ConfirmQueuePaths(const QStringList& names, const QString& folder);
    QString QueueCheckFolder();
    void ListUploadedFolder();

    // Entry points of keys and list changes (FernviewEvents.cpp)
    void ListViewChange();
    void ListViewKeyUp(int key, Qt::KeyboardModifiers modifiers);
    // Enter opens, Backspace and Alt+Up go to the parent, Alt+Left and Alt+Right through the
    // history; true for the keys it takes.
    bool ListViewKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void DirectoryPicked(const QString& folder);
    void ChangeDirInHistory(const QString& folder, TFtpNavigationHistory::TStep step);
    void DirectoryKeyUp(int key, Qt::KeyboardModifiers modifiers);

    TFernviewMode FMode = fmIdle;
    QActionGroup* FActionList = nullptr;
    QPointer<TLogger> FFtpLogger;
    TLogger* FOwnLogger = nullptr;
    TFtpPrivileges FFtpClientPrivileges;
    QPointer<TOptionsView> FFtpOptionsView;
    TOptionsView* FOwnOptionsView = nullptr;
    QPointer<TOptionsBehaviour> FFtpOptionsBehaviour;
    TOptionsBehaviour* FOwnOptionsBehaviour = nullptr;
    QString FFtpRemoteDir;
    TFtpProtocol FProtocol = fpFtp;
    QString FTrustOnceServer; // host and port of the session its keys trusted once belong to
    bool FHostKeyReported = false; // the failed connect's host key was shown or declined already
    QString FTrustFile;
    std::shared_ptr<IFtpConnection> FConnection;
    QRecursiveMutex FLock;
    std::shared_ptr<IFtpFileDownloader> FDownloader;
    std::shared_ptr<IFtpFileUploader> FUploader;
    std::shared_ptr<IFtpFileDeleter> FDeleter;
    std::shared_ptr<IProgressIndicator> FFileProgress;
    std::shared_ptr<IProgressIndicator> FFilesProgress;
    TDirectoryPanel* FDirectoryPanel = nullptr;
    TCenterPanel* FCenterPanel = nullptr;
    TFtpListView* FListView = nullptr;
    QSplitter* FSplitter = nullptr;
    TLogPanel* FLogPanel = nullptr;
    QPointer<QMenu> FPopupMenu;
    QList<QAction*> FActions;
    QMenu* FViewStyleItem = nullptr;
    QMenu* FSortOrderItem = nullptr;
    QMenu* FTransferTypeItem = nullptr;
    QAction* FAsciiItem = nullptr;
    QAction* FBinaryItem = nullptr;
    QMetaObject::Connection FFtpRemovedConnection;
    bool FLoaded = false;
    bool FDestroying = false;
    TFernviewEventGate* FGate = nullptr;
    QAction* FStopAction = nullptr;
    QAction* FUploadAction = nullptr;
    QString FUploadFolder; // where the Upload command's dialog opens
    const TCommandRule* FCommand = nullptr; // the command that runs
    std::optional<TTextId> FOpenCaption;    // the Open command's caption since the rules first ran
    bool FStartWithoutWaiting = false; // the next command comes from the window's own input
    std::shared_ptr<TFernviewJob> FJob;            // the job that runs, on the GUI thread's side
    std::atomic<TFernviewJob*> FRunningJob = nullptr; // the job whose work runs now
    QPointer<TFtpClient> FNotifiedClient; // its work notifications are handed to the GUI thread
    std::function<void(TWorkMode, qint64)> FHostWorkBegin;
    std::function<void(TWorkMode, qint64)> FHostWork;
    std::function<void(TWorkMode)> FHostWorkEnd;
    QObject* FGuiPort = nullptr; // receives the session thread's calls to the GUI thread
    std::unique_ptr<TFernviewSessionThread> FSessionThread;
    bool FDeletionHeld = false;
    bool FLeftBusy = false; // drops are accepted from the first end of a busy state on
    QString FListedDir;
    TFtpNavigationHistory FNavigation;
    QPointer<QWidget> FFocusBeforeBusy;
    std::atomic<bool> FConnectedSeen = false; // the session's connected state, as last asked
    std::atomic<bool> FConnecting = false; // the session's connect runs (greeting, login, TLS, initial folder) // the widget of the list that had the focus
    bool FUseTransferQueue = false;
    std::unique_ptr<TFtpTransferQueue> FQueue;
    std::shared_ptr<TFtpQueueRunner> FQueueRunner;
    QList<std::shared_ptr<TFtpQueueRunner>> FEndingRunners; // stopped, their workers still ending
    QString FUploadedInto; // the listed folder that queued uploads of this batch go into
    QList<TQueuedCommand> FQueuedCommands;
    QString FRelistWhenIdle; // that folder, once the running command has ended
};
