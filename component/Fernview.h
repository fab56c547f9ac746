#pragma once
#include <QElapsedTimer>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "component/FtpOptions.h"
#include "engine/FtpInterfaces.h"
#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "platform/TextLookup.h"

class QAction;
class QActionGroup;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;
class QSplitter;
class TCenterPanel;
class TDirectoryPanel;
class TFernviewInputGate;
class TFtpListView;
class TLogPanel;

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
//   FernviewNavigation.cpp  ChangeDir, ChangeToParent, RefreshListing and its two steps
//   FernviewProgress.cpp    the FTP client's work notifications and the progress line
//   FernviewEvents.cpp      where keys and list changes enter the component
//   FernviewCommands.cpp    the command set: actions, popup menu, enabling rules
//   FernviewTransfer.cpp    OpenSelected, DownloadSelection, drops and UploadFiles
//   FernviewManagement.cpp  DeleteSelection, rename, new folder
//   FernviewWaiting.cpp     the wait hook, the stop command, deferred deletion
//
// Every FTP operation blocks the GUI thread; the busy state keeps a second command from
// starting while a transfer lets pending events through. While the client waits for the
// server, the wait hook lets the window repaint and timers run, holding back user input
// (TFernviewInputGate) except what stops the command.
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
    Q_PROPERTY(QString TrustFile READ TrustFile WRITE SetTrustFile)
    Q_PROPERTY(int ParallelTransfers READ ParallelTransfers WRITE SetParallelTransfers)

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
    // freed). A client that is destroyed leaves the session without a client.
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
    // Explicit FTP over TLS, handed to the FTP client by every FtpConnect; off by default.
    bool UseTLS() const { return FUseTLS; }
    void SetUseTLS(bool useTls) { FUseTLS = useTls; }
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
    // The component's own click and mouse handlers, handed to the list view by Loaded.
    TNotifyEvent OnClick;
    TMouseEventHandler OnMouseDown;
    TMouseEventHandler OnMouseMove;
    TMouseEventHandler OnMouseUp;

    // Connection (FernviewConnection.cpp) -------------------------------------------------
    // Checks the settings (raising an error for a missing host, user name or password, or a
    // missing client), asks for an empty password when allowed, logs in, negotiates UTF-8,
    // lists the start directory and raises OnConnect. False when the prompt was cancelled
    // or the login failed (reported through ReportError).
    virtual bool FtpConnect();
    // The session's connected state; no log, no side effect.
    virtual bool FtpConnected();
    // Closes the connection if there is one, empties list, history and progress, and raises
    // OnDisconnect. May be called when not connected.
    virtual void FtpDisconnect();

    // Navigation and listing (FernviewNavigation.cpp) -------------------------------------
    // Changes the working directory (passed to the server unchanged) and lists it; a refusal
    // is reported through ReportError and leaves everything as it was.
    void ChangeDir(const QString& dir);
    void ChangeToParent();
    // Lists the current directory into the list view; nothing when not connected.
    void RefreshListing();
    // Raises OnChange.
    void DoChange();

    // Progress (FernviewProgress.cpp) ------------------------------------------------------
    void FtpWorkBegin(QObject* ASender, TWorkMode AWorkMode, qint64 AWorkCountMax);
    void FtpWork(QObject* ASender, TWorkMode AWorkMode, qint64 AWorkCount);
    void FtpWorkEnd(QObject* ASender, TWorkMode AWorkMode);
    // One line per change of the whole percentage.
    void LogProgress(const TTransferStatistics& Stats);
    // Sets the file indicator's maximum for the next download (a single get of a listed
    // file) and starts it. The maximum lasts until that transfer ends.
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

    // Waiting and stopping (FernviewWaiting.cpp) ------------------------------------------
    // The FTP client's wait hook: lets pending events through except user input, which
    // waits for the command's end; while a stop is possible, the Stop command's shortcut
    // and the stop controls get their input. Does nothing within itself.
    void FtpWait();
    // True while a data transfer, a listing or a tree walk runs under the busy state and no
    // stop was asked for yet: the Stop command is enabled exactly then.
    bool CanStop() const { return FStoppableDepth > 0 && FBusy && !FStopRequested; }
    // Stops the running command: aborts its transfer (ABOR), ends a walk before its next
    // folder, a batch before its next file. Once it has ended, one line says that the user
    // stopped it and OnStopped is raised. Does nothing when no stop is possible.
    void StopOperation();
    // The Stop command (Escape within the component); not part of the popup menu.
    QAction* StopAction() const { return FStopAction; }
    // A widget of the host (a Stop button) whose input is let through during waits.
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
    bool Busy() const { return FBusy; }
    // Busy: list disabled, its painting suspended, wait cursor over it, its item changes in
    // one batch, drops refused. Idle: all undone, drops accepted exactly with cpAllowUpload.
    // The component's own commands enter and leave it through TBusyScope.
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
    // Holds the component busy for its lifetime: entering on construction (nothing changes
    // when it is busy already), leaving on Leave() or destruction, so that no error path
    // leaves the component busy. Leaving ends the busy state even when an outer command had
    // entered it, as the end of a listing does.
    class TBusyScope {
    public:
        explicit TBusyScope(TMwFernview& owner);
        ~TBusyScope();
        void Leave();
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

    private:
        TMwFernview& FOwner;
        bool FActive = true;
    };

    // Drops of local files and folders: accepted while the component accepts drops (idle
    // with cpAllowUpload); each path is taken whole.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Runs the code of an event that entered the component (key, mouse, action, drop): an
    // error goes to the program's handler of uncaught errors, never into Qt's event loop.
    void HandleEvent(const std::function<void()>& code);

    // Marks a command that the user may stop (a data transfer, a listing, a tree walk). The
    // outermost one starts without a stop request and, when one came, ends with the line
    // that says so and OnStopped. Made before the command's TBusyScope, so that the busy
    // state has ended by then.
    class TStopScope {
    public:
        explicit TStopScope(TMwFernview& owner);
        ~TStopScope();
        TStopScope(const TStopScope&) = delete;
        TStopScope& operator=(const TStopScope&) = delete;

    private:
        TMwFernview& FOwner;
    };

    // A deletion asked for (deleteLater) while the component waits or is busy, with its code
    // on the stack, is held until it is idle again.
    bool event(QEvent* event) override;
    // A new language: the commands, menus and panels take their texts anew; lines already
    // in the log stay as they were written.
    void changeEvent(QEvent* event) override;
    // True (after a log line) when an operation is started from inside the wait hook, where
    // the client is in the middle of another command.
    bool RefusedWhileWaiting(const QString& operation);

private:
    // Creation steps (Fernview.cpp)
    void CreateEngineParts();
    void CreatePanels();
    void LoggerLog(QObject* sender, TLogLevel level, const QString& message);
    void PassMouseHandlers();
    void ApplyPanelVisibility();
    void AttachWorkNotifications();
    void CreateStopCommand();
    // Asks for the held deletion once the component is neither waiting nor busy.
    void ReleaseHeldDeletion();
    void EndStopped();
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
    void NegotiateUtf8(TFtpClient& ftp);
    void ReportVerificationSupport();
    QString MaskedPassword(const QString& text) const;
    void ResetView();

    // TLS steps (FernviewTls.cpp)
    // The session's Connect, with TLS as UseTLS says; with TLS the certificates of the trust
    // file are trusted and the user is asked about one that fails verification, unless the
    // host gave the client a question of its own.
    bool ConnectSession(TFtpClient& ftp);
    QStringList StoredFingerprints(const TFtpClient& ftp) const;
    TFtpCertificateDecision AskCertificateTrust(const TFtpCertificateInfo& certificate);
    QString CertificateQuestion(const TFtpCertificateInfo& certificate) const;
    void KeepTrusted(const TFtpCertificateInfo& certificate);
    // "TLS: <protocol> <cipher>" after a protected login.
    void LogTlsSession(const TFtpClient& ftp);

    // Listing steps (FernviewNavigation.cpp)
    void BeginListing();
    void EndListing(TBusyScope& busy);
    TFtpListItems FetchListing();
    void FillList(const TFtpListItems& entries);

    // The command set (FernviewCommands.cpp): built once by Loaded, step 7.
    void BuildCommandSet();
    void BuildTransferTypeMenu();
    void RetranslateCommands();
    void ApplyActionImages();
    // The rules; atRoot answers whether the current directory is "/" and is called only
    // when connected and idle.
    void ApplyCommandRules(const std::function<bool()>& atRoot);
    // The rules with the at-root answer taken from the listing shown.
    void ApplyCommandRulesByListing();
    // Whether the list shows the root: it holds no ".." entry (added exactly outside "/").
    bool ListingAtRoot();
    void RunCommand(void (TMwFernview::*command)());
    void SetTransferType(TFtpTransferType type);
    // The selected item, -1 when none (FernviewTransfer.cpp).
    int SelectedIndex();
    void RenameEntry(int item, const QString& oldName, const QString& newName);
    void RenameListItem(int item, const QString& newName);
    QString RenameFailureText(const QString& oldName, const QString& newName);
    // The tree walk over the selected entries for a download or delete, stoppable, under the
    // busy state; null when the user stopped it.
    std::shared_ptr<IFtpFileCollector> CollectSelection(bool followLinks);
    QStringList PathsOfListedFiles(const QStringList& localPaths);

    // Entry points of keys and list changes (FernviewEvents.cpp)
    void ListViewChange();
    void ListViewKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void DirectoryKeyUp(int key, Qt::KeyboardModifiers modifiers);

    bool FBusy = false;
    QActionGroup* FActionList = nullptr;
    QPointer<TLogger> FFtpLogger;
    TLogger* FOwnLogger = nullptr;
    TFtpPrivileges FFtpClientPrivileges;
    QPointer<TOptionsView> FFtpOptionsView;
    TOptionsView* FOwnOptionsView = nullptr;
    QPointer<TOptionsBehaviour> FFtpOptionsBehaviour;
    TOptionsBehaviour* FOwnOptionsBehaviour = nullptr;
    QString FFtpRemoteDir;
    bool FUseTLS = false;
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
    TFernviewInputGate* FInputGate = nullptr;
    QAction* FStopAction = nullptr;
    std::optional<TTextId> FOpenCaption; // the Open command's caption since the rules first ran
    int FStoppableDepth = 0;
    bool FStopRequested = false;
    bool FInWait = false;
    bool FDeletionHeld = false;
    QElapsedTimer FLastWork; // the last work notification of a transfer
};
