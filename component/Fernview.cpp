// TMwFernview: structure and life cycle (creation, Loaded, destruction), the published
// properties, the busy state and the services through which commands report and ask.
#include "component/Fernview.h"

#include "engine/FtpQueueRunner.h"
#include "view/FtpTargetExistsPrompt.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include "component/FernviewEventGate.h"
#include "component/FernviewSessionThread.h"
#include "component/FtpTransferProgress.h"
#include "engine/FtpConnection.h"
#include "engine/FtpFileDeleter.h"
#include "engine/FtpFileDownloader.h"
#include "engine/FtpFileUploader.h"
#include "ftp/FtpText.h"
#include "platform/TextFormat.h"
#include "platform/TextLookup.h"
#include "platform/gui/ErrorHandler.h"
#include "platform/gui/PromptService.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

namespace {

constexpr int SplitterHandleHeight = 6;
constexpr int InitialWidth = 450;
constexpr int InitialHeight = 250;

void GiveTransporterItsParts(IFtpFileTransporter& transporter,
                             const std::shared_ptr<IFtpConnection>& connection,
                             const std::shared_ptr<IProgressIndicator>& fileProgress,
                             const std::shared_ptr<IProgressIndicator>& filesProgress) {
    transporter.SetConnection(connection);
    transporter.SetFileProgress(fileProgress);
    transporter.SetFilesProgress(filesProgress);
}

} // namespace

// ---- creation ----------------------------------------------------------------------------

TMwFernview::TMwFernview(QWidget* owner) : QWidget(owner) {
    FActionList = new QActionGroup(this);
    FActionList->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    FActionList->setObjectName(QStringLiteral("InternalActionList"));

    FOwnLogger = new TLogger(this);
    FOwnLogger->OnLog = [this](QObject* sender, TLogLevel level, const QString& message) {
        LoggerLog(sender, level, message);
    };
    FFtpLogger = FOwnLogger;
    FGuiPort = new QObject(this);
    FGuiPort->setObjectName(QStringLiteral("GuiPort"));
    FSessionThread = std::make_unique<TFernviewSessionThread>(FGuiPort);
    CreateEventGate();
    CreateEngineParts();

    FOwnOptionsBehaviour = new TOptionsBehaviour(this);
    FFtpOptionsBehaviour = FOwnOptionsBehaviour;
    FOwnOptionsView = new TOptionsView(this);
    FFtpOptionsView = FOwnOptionsView;
    CreatePanels();

    resize(InitialWidth, InitialHeight);
    if (!owner)
        Loaded();
}

void TMwFernview::CreateEngineParts() {
    FQueue = std::make_unique<TFtpTransferQueue>();
    FQueue->TargetExists().SetDelegate(std::make_shared<TFtpTargetExistsPrompt>(this));
    auto connection = std::make_shared<TFtpConnection>();
    FConnection = connection;
    FConnection->SetLogger(FOwnLogger);

    auto* ftp = new TFtpClient(this);
    ftp->setObjectName(QStringLiteral("IdFTP"));
    SetFtp(ftp);

    // The indicators' statistics carry out a stop on the session thread, as its waits do.
    auto fileProgress = std::make_shared<TProgressIndicator>();
    auto filesProgress = std::make_shared<TProgressIndicator>();
    fileProgress->ProcessMessages = [this] { PassEvents(); };
    filesProgress->ProcessMessages = [this] { PassEvents(); };
    FFileProgress = fileProgress;
    FFilesProgress = filesProgress;

    auto uploader = std::make_shared<TFtpFileUploader>();
    GiveTransporterItsParts(*uploader, FConnection, FFileProgress, FFilesProgress);
    FUploader = uploader;
    auto downloader = std::make_shared<TFtpFileDownloader>();
    GiveTransporterItsParts(*downloader, FConnection, FFileProgress, FFilesProgress);
    FDownloader = downloader;
    auto deleter = std::make_shared<TFtpFileDeleter>();
    GiveTransporterItsParts(*deleter, FConnection, FFileProgress, FFilesProgress);
    deleter->SetSleep([this](std::uint32_t milliseconds) { PauseWithEvents(milliseconds); });
    FDeleter = deleter;
    const auto stopRequested = [this] { return Stopping(); };
    FUploader->SetStopCheck(stopRequested);
    FDownloader->SetStopCheck(stopRequested);
    FDeleter->SetStopCheck(stopRequested);
    FConnection->SetStopCheck(stopRequested);
    // While extra connections transfer, the batch's wait for them on the session thread carries
    // out a stop, as the client's waits do.
    const auto wait = [this] { PassEvents(); };
    FUploader->SetWait(wait);
    FDownloader->SetWait(wait);
}

int TMwFernview::ParallelTransfers() const {
    return FDownloader->GetParallelTransfers();
}

void TMwFernview::SetParallelTransfers(int connections) {
    FDownloader->SetParallelTransfers(connections);
    FUploader->SetParallelTransfers(connections);
    FQueue->SetParallelCount(qBound(1, connections, TFtpTransferQueue::MaxParallelCount));
}

// Directory bar on top; below it a vertical splitter with the centre panel (the list fills
// it) and the log panel, the splitter's 6-pixel handle lying directly above the log panel.
void TMwFernview::CreatePanels() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FDirectoryPanel = new TDirectoryPanel(this);
    FDirectoryPanel->SetKeyUpHandler(
        [this](int key, Qt::KeyboardModifiers modifiers) { DirectoryKeyUp(key, modifiers); });
    FDirectoryPanel->SetPickHandler([this](const QString& folder) { DirectoryPicked(folder); });
    layout->addWidget(FDirectoryPanel);

    FCenterPanel = new TCenterPanel(this);
    FListView = new TFtpListView(FCenterPanel);
    FListView->OnItemStateChange = [this] { ListViewChange(); };
    FListView->OnKeyUp = [this](int key, Qt::KeyboardModifiers modifiers) { ListViewKeyUp(key, modifiers); };
    FListView->OnKeyDown = [this](int key, Qt::KeyboardModifiers modifiers) {
        return ListViewKeyDown(key, modifiers);
    };

    FLogPanel = new TLogPanel(this);

    // The splitter takes both panels (they stay the component's, one level down).
    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("Splitter"));
    FSplitter->setHandleWidth(SplitterHandleHeight);
    FSplitter->setChildrenCollapsible(false);
    FSplitter->setOpaqueResize(true);
    FSplitter->addWidget(FCenterPanel);
    FSplitter->addWidget(FLogPanel);
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    FSplitter->setSizes({InitialHeight, TLogPanel::DefaultHeight});
    layout->addWidget(FSplitter, 1);
}

// Each line the own logger lets through goes to the log panel (once it exists).
void TMwFernview::LoggerLog(QObject* sender, TLogLevel level, const QString& message) {
    if (FLogPanel)
        FLogPanel->AddLogLine(sender, level, message);
}

// ---- Loaded ------------------------------------------------------------------------------

void TMwFernview::Loaded() {
    if (FLoaded)
        return;
    FLoaded = true;
    if (!IsDesigning()) {
        if (!OnGetLocalFile)
            OnGetLocalFile = [this](QObject* sender, const QString& remote, QString& local) {
                DefaultGetLocalFile(sender, remote, local);
            };
        PassMouseHandlers();
        FFileProgress->SetOnProgress(OnFileProgress);
        FFilesProgress->SetOnProgress(OnFilesProgress);
        ApplyPanelVisibility();
        AttachWorkNotifications();
        if (!FPopupMenu)
            FPopupMenu = new QMenu(this);
        BuildCommandSet(); // step 7: actions, popup menu items, enabling rules, images
        FListView->SetPopupMenu(FPopupMenu);
        FListView->SetReadOnly(!FFtpClientPrivileges.Contains(cpAllowRename));
        FListView->OnEdited = [this](int item, QString& text) {
            HandleWindowInput([&] { ListViewEdited(item, text); });
        };
        FListView->OnDoubleClick = [this] { HandleWindowInput([this] { OpenSelected(); }); };
        if (OnClick) {
            const TNotifyEvent onClick = OnClick;
            FListView->OnClick = [this, onClick] { HandleEvent([&] { onClick(this); }); };
        }
        LogIdentification();
    }
    UpdateColumns();
}

// The host's mouse handlers as they stand now, each run as an event entering the component.
void TMwFernview::PassMouseHandlers() {
    const auto guarded = [this](const TMouseEventHandler& handler) -> TMouseEventHandler {
        if (!handler)
            return {};
        return [this, handler](QMouseEvent* event) { HandleEvent([&] { handler(event); }); };
    };
    FListView->OnMouseMove = guarded(OnMouseMove);
    FListView->OnMouseDown = guarded(OnMouseDown);
    FListView->OnMouseUp = guarded(OnMouseUp);
}

void TMwFernview::ApplyPanelVisibility() {
    FDirectoryPanel->setVisible(FtpOptionsView()->ShowRemoteDirectory);
    // The splitter's handle shows exactly when the log panel does.
    const bool showLog = FtpOptionsView()->ShowLogWindow;
    FLogPanel->setVisible(showLog);
    FSplitter->handle(FSplitter->indexOf(FLogPanel))->setVisible(showLog);
}

void TMwFernview::AttachWorkNotifications() {
    TFtpClient* ftp = Ftp();
    if (!ftp)
        return;
    ftp->OnWorkBegin = [this, ftp](TWorkMode mode, qint64 max) { FtpWorkBegin(ftp, mode, max); };
    ftp->OnWork = [this, ftp](TWorkMode mode, qint64 count) { FtpWork(ftp, mode, count); };
    ftp->OnWorkEnd = [this, ftp](TWorkMode mode) { FtpWorkEnd(ftp, mode); };
    ftp->OnWait = [this] { FtpWait(); };
}

void TMwFernview::LogIdentification() {
    const QString className = QString::fromLatin1(metaObject()->className());
    LogRawInfo(className + QStringLiteral(" ") + FtpVersion() + QStringLiteral(" - ") +
               Text(TFernviewText::Id("visual FTP browser, made by the Skerry developers")));
    LogInfo(TFernviewText::Id("Using %0:s"), {FtpLibraryText()});
    LogInfo(TFernviewText::Id("FTP protocol by Skerry's own FTP client library, built on Qt Network"));
}

QString TMwFernview::FtpLibraryText() {
    return QStringLiteral("Skerry FTP client " SKERRY_VERSION);
}

// ---- destruction -------------------------------------------------------------------------

TMwFernview::~TMwFernview() {
    // A published function waits for its job with its code on the stack: going on after this
    // would use freed memory. deleteLater() is the way to delete it then (held until it ends).
    if (FGate->Passing())
        qFatal("TMwFernview was destroyed while a published function waits for its command; use deleteLater()");
    FOwnLogger->OwnerDestroying();
    FDestroying = true;
    // Nothing may call back into this object once its members are gone.
    if (FFtpRemovedConnection)
        disconnect(FFtpRemovedConnection);
    FListView->OnItemStateChange = nullptr;
    FListView->OnKeyUp = nullptr;
    FListView->OnKeyDown = nullptr;
    FListView->OnEdited = nullptr;
    FListView->OnDoubleClick = nullptr;
    FDirectoryPanel->SetKeyUpHandler(nullptr);
    FDirectoryPanel->SetPickHandler(nullptr);
    OnStateChange = nullptr;
    StopTransferQueueAtOnce(); // the session's QUIT below waits for no transfer
    // A job that runs ends as soon as it can; its calls to the GUI thread are answered meanwhile.
    CancelCommand();
    FSessionThread->Drain();
    if (FtpConnected()) {
        std::exception_ptr failure;
        FSessionThread->Post([this, &failure] {
            try {
                DisconnectWork();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        FSessionThread->Drain();
        if (failure)
            RunReportingErrors([&failure] { std::rethrow_exception(failure); });
    }
    StopQueueRunner();
    if (TFtpClient* ftp = Ftp()) {
        ftp->OnWorkBegin = nullptr;
        ftp->OnWork = nullptr;
        ftp->OnWorkEnd = nullptr;
        ftp->OnWait = nullptr;
    }
    FSessionThread->Join(); // the client is used by no other thread now
    FOwnLogger->OnLog = nullptr;
}

// ---- properties --------------------------------------------------------------------------

TFtpClient* TMwFernview::Ftp() const {
    return FConnection ? FConnection->GetFtp() : nullptr;
}

void TMwFernview::SetFtp(TFtpClient* ftp) {
    FConnection->SetFtp(ftp);
    WatchFtpRemoval(ftp);
}

void TMwFernview::WatchFtpRemoval(TFtpClient* ftp) {
    if (FFtpRemovedConnection)
        disconnect(FFtpRemovedConnection);
    FFtpRemovedConnection = {};
    if (ftp)
        FFtpRemovedConnection =
            connect(ftp, &QObject::destroyed, this, [this](QObject* removed) { ForgetFtp(removed); });
}

// A removed client leaves the session without one.
void TMwFernview::ForgetFtp(QObject* removed) {
    if (FConnection && static_cast<QObject*>(FConnection->GetFtp()) == removed)
        FConnection->SetFtp(nullptr);
    // QPointer has already let go of a destroyed client; the session is then without one.
    if (FConnection && !FConnection->GetFtp())
        FConnection->SetFtp(nullptr);
}

QStringList TMwFernview::FtpHistory() const {
    return FDirectoryPanel->History();
}

void TMwFernview::SetFtpHistory(const QStringList& history) {
    FDirectoryPanel->AssignHistory(history);
}

// ---- services ----------------------------------------------------------------------------

QString TMwFernview::Text(TTextId messageId) const {
    return FernviewText(messageId);
}

void TMwFernview::LogInfo(TTextId pattern, const QStringList& args) {
    LogText(FtpLogger(), logInfo, pattern, args);
}

void TMwFernview::LogRawInfo(const QString& message) {
    FtpLogger()->Info(FtpText::Printable(message));
}

void TMwFernview::UpdateColumns() {
    if (!OnGuiThread()) {
        OnGui([this] { UpdateColumns(); });
        return;
    }
    FListView->ApplyViewOptions(FtpConnected(), *FtpOptionsView());
}

void TMwFernview::ReportError(const QString& text) {
    if (!OnGuiThread()) {
        OnGui([this, &text] { ReportError(text); });
        return;
    }
    FtpLogger()->Error(text);
    FtpOptionsBehaviour()->ShowError(text);
}

bool TMwFernview::ConfirmFmt(TTextId format, const QStringList& arguments) {
    if (!OnGuiThread())
        return OnGui([&] { return ConfirmFmt(format, arguments); });
    const QString message = FormatText(Text(format), arguments);
    return FtpOptionsBehaviour()->AskConfirmation(message);
}

void TMwFernview::LogTransferType() {
    QString type;
    if (TFtpClient* ftp = Ftp())
        type = ftp->TransferType() == ftASCII ? QStringLiteral("ASCII") : QStringLiteral("Binary");
    LogInfo(TFernviewText::Id("Transfer type set to %0:s"), {type});
}

// The save dialog: "<type> (*<ext>)" first when the name has an extension, then all files.
void TMwFernview::DefaultGetLocalFile(QObject* /*Sender*/, const QString& RemoteFilename,
                                      QString& LocalFileName) {
    QStringList filters;
    const QString suffix = QFileInfo(RemoteFilename).suffix();
    if (!suffix.isEmpty()) {
        const QString extension = QStringLiteral(".") + suffix;
        filters.append(TFtpListView::GetFileTypeText(RemoteFilename, false) + QStringLiteral(" (*") +
                       extension + QStringLiteral(")"));
    }
    filters.append(Text(TFernviewText::Id("All Files")) + QStringLiteral(" (*.*)"));
    // The component asks about an existing file itself (the old file stays until a verified
    // copy replaces it): the dialog does not ask as well.
    LocalFileName = Prompts()->SaveFileNameUnconfirmed(this, QString(), RemoteFilename,
                                                       filters.join(QStringLiteral(";;")));
}

void TMwFernview::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && !FActions.isEmpty())
        RetranslateCommands();
    QWidget::changeEvent(event);
}

void TMwFernview::HandleEvent(const std::function<void()>& code) {
    RunReportingErrors(code);
}

void TMwFernview::HandleWindowInput(const std::function<void()>& code) {
    FStartWithoutWaiting = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FStartWithoutWaiting};
    HandleEvent(code);
}
