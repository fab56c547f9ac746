#include "app/MainFrm.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProxyStyle>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ApplicationIcon.h"
#include "app/CommandImages.h"
#include "app/ConnectionSettings.h"
#include "app/LanguageSwitch.h"
#include "app/PasswordStore.h"
#include "app/ProgramOptions.h"
#include "app/RecentConnections.h"
#include "app/ServerAddress.h"
#include "app/SkerryErrors.h"
#include "app/TransferStatus.h"
#include "app/WindowMemory.h"
#include "component/Fernview.h"
#include "engine/FtpQueueKeeper.h"
#include "platform/TextFormat.h"
#include "platform/gui/ErrorHandler.h"
#include "platform/gui/PromptService.h"
#include "view/FtpQueueModel.h"
#include "view/FtpQueuePanel.h"

namespace {

constexpr int ClientWidth = 962;
constexpr int ClientHeight = 575;
constexpr int MinimumWidth = 640;
constexpr int PanelBorder = 6;
constexpr int ConnectionPanelWidth = 203;
constexpr int BoxX = 4;
constexpr int BoxWidth = 185;
constexpr int BoxHeight = 21;
constexpr int LabelHeight = 16;
// "Remember password" sits under the password box and moves the boxes below it down.
constexpr int RememberY = 159;
constexpr int RememberRow = 22;
constexpr int DirLabelY = 161 + RememberRow;
constexpr int DirBoxY = 180 + RememberRow;
constexpr int CheckBoxY = 223 + RememberRow;
constexpr int CheckBoxSpacing = 6;
constexpr int ImageSize = 16;

const QString IniExtension = QStringLiteral("ini");
// The open dialog starts in this folder below the working directory.
const QString OpenDialogFolder = QStringLiteral("config");

// Shows every character of a password box as "*", whatever the desktop style's own choice.
class TAsteriskPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Qt takes "[*]" in a window title for the place of the modified mark and drops it; a
// doubled one stands for the text itself.
QString LiteralWindowTitle(QString title) {
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("..."));
    setWindowIcon(ApplicationIcon());
    ApplyFont();
    FImageList1 = MainCommandImages();
    FImageList2 = ComponentCommandImages();
    FFileCommandsGranted = ReadFileCommandsAllowed(DefaultSettingsFile());
    FPasswordStore = new TPasswordStore(this);
    FPasswordStore->OnStateChange = [this] { UpdateRememberBox(); };
    FLanguageSwitch = new TLanguageSwitch(this);
    SelectLanguage(StoredOrDesktopLanguage());
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreatePanels();
    CreateStatusBar();
    resize(ClientWidth, ClientHeight);
    setMinimumWidth(MinimumWidth);
    CenterOnScreen();
    FormCreate();
    RetranslateUi();
    UpdateConnectEnabled();
    TWindowMemory::Restore(*this); // as the window was closed last
}

// ---- creation ----------------------------------------------------------------------------

// Tahoma at 8 points where the font exists; the desktop's default font elsewhere.
void TMainForm::ApplyFont() {
    const QString tahoma = QStringLiteral("Tahoma");
    if (QFontDatabase::hasFamily(tahoma))
        setFont(QFont(tahoma, 8));
}

QAction* TMainForm::NewAction(const QString& category, int imageIndex) {
    auto* action = new QAction(this);
    action->setProperty("Category", category);
    if (imageIndex >= 0)
        action->setIcon(FImageList1.at(imageIndex));
    return action;
}

// The commands' texts are given by RetranslateUi.
void TMainForm::CreateActions() {
    FFileExit1 = NewAction(QStringLiteral("File"), 0);
    FFileExit1->setObjectName(QStringLiteral("FileExit1"));
    FFileExit1->setShortcut(QKeySequence::Quit);
    connect(FFileExit1, &QAction::triggered, this, &QWidget::close);

    FActionConnect = NewAction(QStringLiteral("FTP"), 4);
    FActionConnect->setObjectName(QStringLiteral("ActionConnect"));
    FActionConnect->setCheckable(true);
    connect(FActionConnect, &QAction::triggered, this, [this] { btnConnectClick(); });

    FActionLoad = NewAction(QStringLiteral("Settings"), 2);
    FActionLoad->setObjectName(QStringLiteral("ActionLoad"));
    FActionLoad->setShortcut(QKeySequence::Open);
    connect(FActionLoad, &QAction::triggered, this, [this] { btnLoadClick(); });

    FActionSave = NewAction(QStringLiteral("Settings"), 1);
    FActionSave->setObjectName(QStringLiteral("ActionSave"));
    FActionSave->setShortcut(QKeySequence::Save);
    connect(FActionSave, &QAction::triggered, this, [this] { btnSaveAsClick(); });

    // One command a language, named in that language itself (not translated), checked for
    // the language in use.
    auto* languages = new QActionGroup(this);
    languages->setExclusive(true);
    for (const QString& language : TLanguageSwitch::Languages()) {
        QAction* action = NewAction(QStringLiteral("Language"), -1);
        action->setText(QStringLiteral("&") + TLanguageSwitch::NativeName(language));
        action->setCheckable(true);
        action->setChecked(language == FLanguageSwitch->Language());
        action->setData(language);
        languages->addAction(action);
        connect(action, &QAction::triggered, this, [this, language] { LanguageClick(language); });
    }
    FActionEnglish = languages->actions().at(0);
    FActionEnglish->setObjectName(QStringLiteral("ActionEnglish"));
    FActionGerman = languages->actions().at(1);
    FActionGerman->setObjectName(QStringLiteral("ActionGerman"));

    FActionFileCommands = NewAction(QStringLiteral("Settings"), -1);
    FActionFileCommands->setObjectName(QStringLiteral("ActionFileCommands"));
    FActionFileCommands->setCheckable(true);
    FActionFileCommands->setChecked(FFileCommandsGranted);
    connect(FActionFileCommands, &QAction::triggered, this, [this] { FileCommandsClick(); });
}

void TMainForm::CreateMenus() {
    QMenuBar* bar = menuBar();
    FFileMenu = bar->addMenu(QString());
    FRecentSeparator = FFileMenu->addSeparator();
    FFileMenu->addAction(FFileExit1);
    FRecentFiles = TRecentConnections::Read(DefaultSettingsFile());
    UpdateRecentFileMenu();
    FSettingsMenu = bar->addMenu(QString());
    FSettingsMenu->addAction(FActionLoad);
    FSettingsMenu->addAction(FActionSave);
    FSettingsMenu->addSeparator();
    FSettingsMenu->addAction(FActionFileCommands);
    FFtpMenu = bar->addMenu(QString());
    FFtpMenu->addAction(FActionConnect);
    FLanguageMenu = bar->addMenu(QString());
    FLanguageMenu->addAction(FActionEnglish);
    FLanguageMenu->addAction(FActionGerman);
}

void TMainForm::CreateToolBar() {
    FToolBar = addToolBar(QString());
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setMovable(false);
    FToolBar->setFloatable(false);
    FToolBar->setIconSize(QSize(ImageSize, ImageSize));
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FToolBar->toggleViewAction()->setEnabled(false);
    FToolBar->addAction(FFileExit1);
    FToolBar->addSeparator();
    FToolBar->addAction(FActionConnect);
    FToolBar->addSeparator();
    FToolBar->addAction(FActionLoad);
    FToolBar->addAction(FActionSave);
}

// The client panel: the connection boxes on the left, and filling the rest a panel in the
// desktop colour whose border frames the component.
void TMainForm::CreatePanels() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientPanel"));
    auto* layout = new QHBoxLayout(client);
    layout->setContentsMargins(PanelBorder, PanelBorder, PanelBorder, PanelBorder);
    layout->setSpacing(0);

    FConnectionPanel = CreateConnectionPanel();
    layout->addWidget(FConnectionPanel);

    FHostPanel = new QWidget(client);
    FHostPanel->setObjectName(QStringLiteral("HostPanel"));
    FHostPanel->setBackgroundRole(QPalette::Dark);
    FHostPanel->setAutoFillBackground(true);
    auto* hostLayout = new QVBoxLayout(FHostPanel);
    hostLayout->setContentsMargins(PanelBorder, PanelBorder, PanelBorder, PanelBorder);
    hostLayout->setSpacing(0);
    // The transfer queue's panel goes below the component's panel (CreateQueue).
    FQueueSplitter = new QSplitter(Qt::Vertical, client);
    FQueueSplitter->setObjectName(QStringLiteral("QueueSplitter"));
    FQueueSplitter->setChildrenCollapsible(false);
    FQueueSplitter->addWidget(FHostPanel);
    layout->addWidget(FQueueSplitter, 1);

    setCentralWidget(client);
}

// The transfer display on the left; on the right, while the file commands option differs
// from what this window granted, the notice that it counts from the next start.
void TMainForm::CreateStatusBar() {
    FTransferStatus = new TTransferStatus(statusBar());
    statusBar()->addWidget(FTransferStatus, 1);
    FQueueTotals = new QLabel(statusBar());
    FQueueTotals->setObjectName(QStringLiteral("QueueTotals"));
    FQueueTotals->setVisible(false);
    statusBar()->addPermanentWidget(FQueueTotals);
    FRestartNotice = new QLabel(statusBar());
    FRestartNotice->setObjectName(QStringLiteral("RestartNotice"));
    FRestartNotice->setVisible(false);
    statusBar()->addPermanentWidget(FRestartNotice);
}

QWidget* TMainForm::CreateConnectionPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ConnectionPanel"));
    panel->setFixedWidth(ConnectionPanelWidth);

    FEditServer = AddBox(panel, 17, 36);
    FEditServer->setObjectName(QStringLiteral("EditServer"));
    FEditUser = AddBox(panel, 64, 83);
    FEditUser->setObjectName(QStringLiteral("EditUser"));
    FEditPass = AddBox(panel, 115, 134);
    FEditPass->setObjectName(QStringLiteral("EditPass"));
    FEditPass->setEchoMode(QLineEdit::Password);
    auto* passwordStyle = new TAsteriskPasswordStyle;
    passwordStyle->setParent(FEditPass);
    FEditPass->setStyle(passwordStyle);
    FCheckRememberPassword = new QCheckBox(panel);
    FCheckRememberPassword->setObjectName(QStringLiteral("CheckRememberPassword"));
    FCheckRememberPassword->move(BoxX, RememberY);
    connect(FCheckRememberPassword, &QCheckBox::clicked, this,
            [this](bool ticked) { RememberPasswordClick(ticked); });
    FEditDir = AddBox(panel, DirLabelY, DirBoxY);
    FEditDir->setObjectName(QStringLiteral("EditDir"));

    FCheckBox1 = new QCheckBox(panel);
    FCheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    FCheckBox1->move(BoxX, CheckBoxY);
    FCheckBox1->setChecked(true);

    // The items' texts come from RetranslateUi.
    FComboProtocol = new QComboBox(panel);
    FComboProtocol->setObjectName(QStringLiteral("ComboProtocol"));
    for (const TFtpProtocol protocol : {fpFtp, fpFtpTls, fpSftp})
        FComboProtocol->addItem(QString(), int(protocol));
    connect(FComboProtocol, &QComboBox::currentIndexChanged, this, [this] { UpdatePassiveEnabled(); });

    setTabOrder(FEditServer, FEditUser);
    setTabOrder(FEditUser, FEditPass);
    setTabOrder(FEditPass, FCheckRememberPassword);
    setTabOrder(FCheckRememberPassword, FEditDir);
    setTabOrder(FEditDir, FCheckBox1);
    setTabOrder(FCheckBox1, FComboProtocol);

    // Enter in any connection box connects with the boxes as they stand.
    for (QLineEdit* box : {FEditServer, FEditUser, FEditPass, FEditDir})
        connect(box, &QLineEdit::returnPressed, this, [this] { ConnectFromBoxes(); });
    connect(FEditServer, &QLineEdit::textChanged, this, [this] { UpdateConnectEnabled(); });
    connect(FEditServer, &QLineEdit::editingFinished, this, [this] {
        QString error;
        (void)ApplyServerAddress(error); // Connect says what is wrong
    });
    connect(FEditUser, &QLineEdit::textChanged, this, [this] { UpdateConnectEnabled(); });
    return panel;
}

QLineEdit* TMainForm::AddBox(QWidget* panel, int labelY, int boxY) {
    auto* caption = new QLabel(panel);
    caption->setGeometry(BoxX, labelY, BoxWidth, LabelHeight);
    auto* box = new QLineEdit(panel);
    box->setGeometry(BoxX, boxY, BoxWidth, BoxHeight);
    caption->setBuddy(box);
    FBoxLabels.append(caption);
    return box;
}

// The check boxes as wide as their texts need (at least the boxes' width), the protocol
// choice right under the passive box, as wide as the text boxes.
void TMainForm::LayOutCheckBoxes() {
    FCheckRememberPassword->resize(qMax(BoxWidth, FCheckRememberPassword->sizeHint().width()),
                                   FCheckRememberPassword->sizeHint().height());
    FCheckBox1->resize(qMax(97, FCheckBox1->sizeHint().width()), qMax(17, FCheckBox1->sizeHint().height()));
    FComboProtocol->move(BoxX, FCheckBox1->geometry().bottom() + 1 + CheckBoxSpacing);
    FComboProtocol->resize(qMax(BoxWidth, FComboProtocol->sizeHint().width()),
                           qMax(BoxHeight, FComboProtocol->sizeHint().height()));
}

void TMainForm::CenterOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// The component, owned by the window, fills the host panel; its commands show the seven
// component images.
void TMainForm::FormCreate() {
    FFtpComponent = new TMwFernview(this);
    FFtpComponent->setObjectName(QStringLiteral("FtpComponent"));
    FHostPanel->layout()->addWidget(FFtpComponent);
    FFtpComponent->SetUseTransferQueue(true);
    FFtpComponent->FtpOptionsView()->ActionImages = FImageList2;
    FFtpComponent->SetTrustFile(TrustedCertificatesFile());
    FFtpComponent->SetParallelTransfers(ReadParallelTransfers(DefaultSettingsFile()));
    GrantFileCommands();
    ConnectProgress();
    FFtpComponent->Loaded();
    AddUploadCommand();
    // Stop beside the progress bar; its clicks get through while the component waits.
    FTransferStatus->SetStopAction(FFtpComponent->StopAction());
    FFtpComponent->AddStopControl(FTransferStatus->StopButton());
    FFtpComponent->OnStateChange = [this](QObject*) { ComponentStateChanged(); };
    FFtpComponent->OnConnect = [this](QObject*) { OfferKeptRows(); };
    CreateQueue();
}

// The keeper follows the queue before the panel's model does, and goes after it.
void TMainForm::CreateQueue() {
    TFtpTransferQueue& queue = FFtpComponent->TransferQueue();
    FQueueKeeper = std::make_unique<TFtpQueueKeeper>(queue, TFtpQueueStore(TFtpQueueStore::DefaultPath()));
    FQueueKeeper->OnSaveFailed = [this](const QString& error) { FFtpComponent->FtpLogger()->Error(error); };
    const TFtpQueueLoad load = FQueueKeeper->Store().Load();
    if (!load.Message.isEmpty())
        FFtpComponent->FtpLogger()->Error(load.Message);
    FQueueKeeper->KeepWaiting(load.Groups);
    FQueuePanel = new TFtpQueuePanel(queue, FQueueSplitter);
    FQueuePanel->setObjectName(QStringLiteral("QueuePanel"));
    FQueueSplitter->addWidget(FQueuePanel);
    FQueueSplitter->setStretchFactor(0, 3);
    FQueueSplitter->setStretchFactor(1, 1);
    FQueuePanel->setVisible(FFileCommandsGranted);
    TFtpQueueModel* model = FQueuePanel->Model();
    for (const auto& signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this] { UpdateQueueTotals(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { UpdateQueueTotals(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateQueueTotals(); });
}

TMainForm::~TMainForm() {
    // The Server box loses the focus while the window goes, after this part of it has gone.
    disconnect(FEditServer, &QLineEdit::editingFinished, this, nullptr);
    delete FQueuePanel; // its model gives the queue's handlers back to the keeper
    FQueuePanel = nullptr;
    FQueueKeeper.reset(); // writes what waits
}

void TMainForm::UpdateQueueTotals() {
    const TFtpTransferQueue& queue = FFtpComponent->TransferQueue();
    FQueueTotals->setVisible(queue.Count() > 0);
    FQueueTotals->setText(TFtpQueueModel::TotalsText(queue.Totals()));
}

// One question for the rows of this server and login that the last run left unfinished.
void TMainForm::OfferKeptRows() {
    const TFtpServerIdentity server = FFtpComponent->ServerIdentity();
    qsizetype waiting = 0;
    for (const TFtpQueueGroup& group : FQueueKeeper->Waiting())
        if (group.Server == server)
            waiting += group.Rows.size();
    if (waiting == 0)
        return;
    if (!Prompts()->AskYesNo(
            this, tr("Unfinished transfers of this server from the last run: %1. Continue them?").arg(waiting))) {
        FQueueKeeper->DropWaiting(server);
        return;
    }
    FFtpComponent->QueueRows(FQueueKeeper->TakeWaiting(server));
}

// With the file commands allowed, the component's Upload command also stands in the tool bar
// (after Connect) and the "FTP" menu.
void TMainForm::AddUploadCommand() {
    QAction* upload = FFtpComponent->UploadAction();
    if (!upload || !FFileCommandsGranted)
        return;
    upload->setIcon(QIcon::fromTheme(QStringLiteral("document-send"), style()->standardIcon(QStyle::SP_ArrowUp)));
    FFtpMenu->addAction(upload);
    const QList<QAction*> tools = FToolBar->actions();
    const qsizetype afterConnect = tools.indexOf(FActionConnect) + 1;
    FToolBar->insertAction(afterConnect < tools.size() ? tools[afterConnect] : nullptr, upload);
}

// Granted before Loaded, which builds the commands and the "Transfer type" menu from them.
// Files are fetched and sent byte for byte unless the user picks ASCII: the client's own
// start value, ASCII, would change the line ends of every binary file.
void TMainForm::GrantFileCommands() {
    if (!FFileCommandsGranted)
        return;
    FFtpComponent->SetFtpClientPrivileges({cpAllowDownload, cpAllowUpload, cpAllowDelete, cpAllowRename,
                                           cpAllowNewFolder, cpSwitchTransferType});
    if (TFtpClient* ftp = FFtpComponent->Ftp())
        ftp->SetTransferType(ftBinary);
}

// Assigned before Loaded: the component hands its indicators only the handlers set by then.
void TMainForm::ConnectProgress() {
    FFtpComponent->OnFileProgress = [this](QObject* sender, qint64 position, qint64 maximum) {
        FTransferStatus->FileProgress(sender, position, maximum);
    };
    FFtpComponent->OnFilesProgress = [this](QObject* sender, qint64 position, qint64 maximum) {
        FTransferStatus->FilesProgress(sender, position, maximum);
    };
    FTransferStatus->SetFilesSource(
        dynamic_cast<const TProgressIndicator*>(FFtpComponent->FilesProgress().get()));
}

// ---- language ----------------------------------------------------------------------------

// Every text of the window in the current language; the component and Qt's dialogs take it
// from the same translators.
void TMainForm::RetranslateUi() {
    FFileExit1->setText(tr("&Quit"));
    FFileExit1->setToolTip(tr("Exit"));
    FFileExit1->setStatusTip(tr("Exit application."));
    FActionConnect->setText(tr("&Connect"));
    FActionLoad->setText(tr("&Load settings..."));
    FActionSave->setText(tr("&Save settings..."));
    FActionFileCommands->setText(tr("Allow &file commands"));
    const QString fileCommandsTip =
        tr("Allow downloading, uploading, deleting, renaming and new folders (from the next start)");
    FActionFileCommands->setToolTip(fileCommandsTip);
    FActionFileCommands->setStatusTip(fileCommandsTip);

    FFileMenu->setTitle(tr("&File"));
    FSettingsMenu->setTitle(tr("&Settings"));
    FFtpMenu->setTitle(tr("F&TP"));
    FLanguageMenu->setTitle(tr("&Language"));
    FToolBar->setWindowTitle(tr("Commands"));

    const QStringList boxLabels = {tr("Server"), tr("Login"), tr("Password"), tr("Initial directory")};
    for (qsizetype box = 0; box < FBoxLabels.size(); ++box)
        FBoxLabels[box]->setText(boxLabels.value(box));
    FEditServer->setToolTip(tr("FTP Server Name"));
    FEditUser->setToolTip(tr("Your login (username)"));
    FEditDir->setToolTip(tr("Initial remote directory"));
    FCheckRememberPassword->setText(tr("Remember password"));
    FCheckBox1->setText(tr("Passive Mode"));
    const QStringList protocolNames = {tr("FTP"), tr("FTP over TLS"), tr("SFTP")};
    for (int item = 0; item < FComboProtocol->count(); ++item)
        FComboProtocol->setItemText(item, protocolNames.value(item));
    FComboProtocol->setToolTip(tr("The protocol: plain FTP, FTP protected by explicit TLS, or SFTP over "
                                  "SSH (the Server box also takes sftp://, ftpes:// and ftp:// addresses)"));
    LayOutCheckBoxes();

    UpdateRememberBox();
    UpdateRestartNotice();
    UpdateRecentFileMenu();
    if (FFtpComponent && FQueueTotals)
        UpdateQueueTotals();
}

void TMainForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && FFileExit1)
        RetranslateUi();
    QMainWindow::changeEvent(event);
}

// The language chosen last, else the desktop's when it is one of ours, else English.
QString TMainForm::StoredOrDesktopLanguage() {
    const QString stored = ReadLanguage(DefaultSettingsFile());
    return TLanguageSwitch::Languages().contains(stored) ? stored : TLanguageSwitch::DesktopLanguage();
}

// Takes effect at once: the translators change and every widget gets its texts anew.
void TMainForm::SelectLanguage(const QString& language) {
    if (!FLanguageSwitch->Select(language))
        ReportUncaughtError(tr("The texts in %1 cannot be loaded; the window stays in English.")
                                .arg(TLanguageSwitch::NativeName(language)));
    for (QAction* action : {FActionEnglish, FActionGerman})
        if (action)
            action->setChecked(action->data().toString() == FLanguageSwitch->Language());
}

// Switched at once and kept for the next start; a file that cannot be written is reported.
void TMainForm::LanguageClick(const QString& language) {
    SelectLanguage(language);
    RunReportingErrors([this] { WriteLanguage(DefaultSettingsFile(), FLanguageSwitch->Language()); });
}

QString TMainForm::IniFilter() {
    return tr("INI files (*.ini)");
}

// ---- showing -----------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    FormShow();
}

void TMainForm::FormShow() {
    EnsureConfigFolder();
    FEditServer->setFocus();
    FSettingsFileName = ReadDefaultSettingsFileName(DefaultSettingsFile());
    LoadSettings();
}

// A settings folder that is missing is created on request; otherwise the application ends
// once control is back in the event loop.
void TMainForm::EnsureConfigFolder() {
    const QString folder = ConfigFolder();
    if (QDir(folder).exists())
        return;
    const QString question = FormatText(tr("Config folder %s not found. Create?"), {folder});
    if (!Prompts()->AskYesNo(this, question)) {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    if (!QDir().mkpath(folder))
        ReportUncaughtError(FormatText(tr("Unable to create the config folder %s"), {folder}));
}

QString TMainForm::ConfigFolder() {
    return QStringLiteral(".") + QDir::separator();
}

QString TMainForm::DefaultSettingsFile() {
    return ConfigFolder() + QStringLiteral("skerry.ini");
}

// In the user's own configuration folder: whoever can write to the working folder must not be
// able to plant trust for a host there.
QString TMainForm::TrustedCertificatesFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        return QString(); // no such folder: trusting always counts for one connection
    return folder + QStringLiteral("/trusted-certificates");
}

// ---- settings ----------------------------------------------------------------------------

void TMainForm::LoadSettings() {
    const TConnectionSettings settings = LoadConnectionSettings(FSettingsFileName);
    FEditServer->setText(settings.ServerName);
    FEditUser->setText(settings.UserName);
    FEditDir->setText(settings.HomeDir);
    FCheckBox1->setChecked(settings.Passive);
    ChooseProtocol(settings.Protocol);
    UpdateTitle();
    LookUpPassword();
}

void TMainForm::UpdateTitle() {
    setWindowTitle(LiteralWindowTitle(QStringLiteral("Skerry - ") + FSettingsFileName));
}

// Written at once; a file that cannot be written leaves the check mark as stored.
void TMainForm::FileCommandsClick() {
    const bool wanted = FActionFileCommands->isChecked();
    RunReportingErrors([this, wanted] { WriteFileCommandsAllowed(DefaultSettingsFile(), wanted); });
    FActionFileCommands->setChecked(ReadFileCommandsAllowed(DefaultSettingsFile()));
    UpdateRestartNotice();
}

void TMainForm::UpdateRestartNotice() {
    const bool stored = FActionFileCommands->isChecked();
    FRestartNotice->setText(stored ? tr("File commands are allowed from the next start.")
                                   : tr("File commands are switched off from the next start."));
    FRestartNotice->setVisible(stored != FFileCommandsGranted);
}

// The chosen file becomes the current one; the default settings file keeps naming the file
// saved last.
void TMainForm::btnLoadClick() {
    const QStringList chosen = Prompts()->OpenFileNames(this, QString(), OpenDialogFolder, IniFilter());
    if (chosen.isEmpty())
        return;
    FSettingsFileName = chosen.first();
    LoadSettings();
    RememberRecentFile();
}

// Writes the boxes (never the password) to the chosen file, then names that file in the
// default settings file. A file that cannot be written stops the save with an error.
void TMainForm::btnSaveAsClick() {
    const QString proposed = ConfigFolder() + FEditServer->text() + QStringLiteral(".") + IniExtension;
    // The dialog adds ".ini" itself, before it asks about replacing a file of that name.
    const QString chosen =
        Prompts()->SaveFileName(this, tr("Save connection settings"), proposed, IniFilter(), IniExtension);
    if (chosen.isEmpty())
        return;
    FSettingsFileName = chosen;
    RunReportingErrors([this] {
        TConnectionSettings settings;
        settings.ServerName = FEditServer->text();
        settings.UserName = FEditUser->text();
        settings.HomeDir = FEditDir->text();
        settings.Passive = FCheckBox1->isChecked();
        settings.Protocol = ChosenProtocol();
        SaveConnectionSettings(FSettingsFileName, settings);
        WriteDefaultSettingsFileName(DefaultSettingsFile(), FSettingsFileName);
        UpdateTitle();
        RememberRecentFile();
    });
}

// ---- recent connections ------------------------------------------------------------------

// The entries stand above the separator before Quit; the separator shows only with entries.
void TMainForm::UpdateRecentFileMenu() {
    qDeleteAll(FRecentFileActions);
    FRecentFileActions.clear();
    for (int place = 0; place < FRecentFiles.size(); ++place) {
        const QString& file = FRecentFiles[place];
        QString shown = file;
        shown.replace(QStringLiteral("&"), QStringLiteral("&&"));
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(place + 1).arg(shown), this);
        action->setObjectName(QStringLiteral("ActionRecent%1").arg(place + 1));
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + place)));
        action->setStatusTip(tr("Load the connection settings of %1").arg(file));
        action->setData(file);
        connect(action, &QAction::triggered, this, [this, file] { RecentFileClick(file); });
        action->setEnabled(!(FFtpComponent && FFtpComponent->CommandRunning())); // loads settings
        FFileMenu->insertAction(FRecentSeparator, action);
        FRecentFileActions.append(action);
    }
    FRecentSeparator->setVisible(!FRecentFiles.isEmpty());
}

void TMainForm::StoreRecentFiles(const QStringList& files) {
    FRecentFiles = files;
    UpdateRecentFileMenu();
    RunReportingErrors([this] { TRecentConnections::Write(DefaultSettingsFile(), FRecentFiles); });
}

void TMainForm::RememberRecentFile() {
    if (!FSettingsFileName.isEmpty())
        StoreRecentFiles(TRecentConnections::WithFile(FRecentFiles, FSettingsFileName));
}

void TMainForm::RecentFileClick(const QString& fileName) {
    if (!QFileInfo(fileName).isFile()) {
        StoreRecentFiles(TRecentConnections::WithoutFile(FRecentFiles, fileName));
        Prompts()->ShowError(
            this,
            tr("The settings file %1 no longer exists. It was taken off the list of recent connections.")
                .arg(fileName));
        return;
    }
    FSettingsFileName = fileName;
    LoadSettings();
    RememberRecentFile();
}

// ---- remembered passwords ----------------------------------------------------------------

void TMainForm::UpdateRememberBox() {
    switch (FPasswordStore->State()) {
    case TPasswordStore::psAvailable:
        FCheckRememberPassword->setEnabled(true);
        FCheckRememberPassword->setToolTip(
            tr("Keep the password of this server and login in the desktop's secret service"));
        break;
    case TPasswordStore::psUnavailable:
        FCheckRememberPassword->setChecked(false);
        FCheckRememberPassword->setEnabled(false);
        FCheckRememberPassword->setToolTip(
            tr("The password cannot be remembered: the desktop's secret service does not answer (%1)")
                .arg(FPasswordStore->UnavailableReason()));
        break;
    case TPasswordStore::psUnknown:
        FCheckRememberPassword->setEnabled(false);
        FCheckRememberPassword->setToolTip(tr("Looking for the desktop's secret service"));
        break;
    }
}

// The answer counts only while the boxes still name the server and login it was asked for.
void TMainForm::LookUpPassword() {
    if (FPasswordStore->State() == TPasswordStore::psUnavailable)
        return;
    const QString server = FEditServer->text();
    const QString login = FEditUser->text();
    const TFtpProtocol protocol = ChosenProtocol();
    FPasswordStore->Read(
        server, login, protocol,
        [this, server, login, protocol](TPasswordStore::TFound found, const QString& password) {
            if (server != FEditServer->text() || login != FEditUser->text() || protocol != ChosenProtocol())
                return;
            FCheckRememberPassword->setChecked(found == TPasswordStore::pfFound);
            if (found == TPasswordStore::pfFound)
                FEditPass->setText(password);
        });
}

void TMainForm::RememberPasswordClick(bool ticked) {
    if (ticked)
        KeepPasswordIfWanted();
    else
        FPasswordStore->Remove(FEditServer->text(), FEditUser->text(), ChosenProtocol());
}

void TMainForm::KeepPasswordIfWanted() {
    if (FCheckRememberPassword->isEnabled() && FCheckRememberPassword->isChecked() &&
        !FEditPass->text().isEmpty())
        FPasswordStore->Write(FEditServer->text(), FEditUser->text(), ChosenProtocol(), FEditPass->text());
}

// ---- connecting --------------------------------------------------------------------------

// The check mark has already changed: on connects with the boxes, off disconnects. Once the
// command has ended the mark shows whether the window is connected: a failed connect leaves it
// off (ComponentStateChanged).
void TMainForm::btnConnectClick() {
    RunReportingErrors([this] {
        if (!FActionConnect->isChecked()) {
            FFtpComponent->FtpDisconnect();
            return;
        }
        QString addressError;
        if (!ApplyServerAddress(addressError)) {
            FActionConnect->setChecked(false);
            // The box's text is not quoted: it may hold a password.
            throw ESkerryError(
                tr("Cannot connect: the Server box holds no usable address. %1").arg(addressError));
        }
        const TFtpProtocol protocol = ChosenProtocol();
        if (TFtpClient* ftp = FFtpComponent->Ftp()) {
            ftp->SetPort(TServerAddress::DefaultPort(protocol)); // ":port" in the box overrides it
            ftp->SetHost(FEditServer->text());
            ftp->SetUsername(FEditUser->text());
            ftp->SetPassword(FEditPass->text());
            ftp->SetPassive(FCheckBox1->isChecked());
        }
        FFtpComponent->SetFtpRemoteDir(FEditDir->text());
        FFtpComponent->SetProtocol(protocol);
        KeepPasswordIfWanted();
        FFtpComponent->FtpConnect();
    });
}

// Connected already, the boxes' new settings take over (the component closes the old session
// first); the command stays pressed exactly while connected.
void TMainForm::ConnectFromBoxes() {
    if (!FActionConnect->isEnabled())
        return;
    if (FActionConnect->isChecked())
        btnConnectClick();
    else
        FActionConnect->trigger();
}

TFtpProtocol TMainForm::ChosenProtocol() const {
    return TFtpProtocol(FComboProtocol->currentData().toInt());
}

void TMainForm::ChooseProtocol(TFtpProtocol protocol) {
    FComboProtocol->setCurrentIndex(qMax(0, FComboProtocol->findData(int(protocol))));
}

void TMainForm::UpdatePassiveEnabled() {
    FCheckBox1->setEnabled(ChosenProtocol() != fpSftp);
}

bool TMainForm::ApplyServerAddress(QString& error) {
    const TServerAddress address = TServerAddress::Parse(FEditServer->text());
    switch (address.Form) {
    case TServerAddress::saPlain:
        return true;
    case TServerAddress::saInvalid:
        error = address.Error;
        return false;
    case TServerAddress::saAddress:
        break;
    }
    FEditServer->setText(address.Host);
    ChooseProtocol(address.Protocol);
    if (!address.User.isEmpty())
        FEditUser->setText(address.User);
    if (!address.Password.isEmpty())
        FEditPass->setText(address.Password);
    if (!address.Path.isEmpty())
        FEditDir->setText(address.Path);
    return true;
}

void TMainForm::UpdateConnectEnabled() {
    const bool running = FFtpComponent && FFtpComponent->CommandRunning();
    FActionConnect->setEnabled(!running && !FEditServer->text().isEmpty() && !FEditUser->text().isEmpty());
    FActionLoad->setEnabled(!running);
    FActionSave->setEnabled(!running);
    FActionFileCommands->setEnabled(!running);
    for (QAction* recent : FRecentFileActions)
        recent->setEnabled(!running);
}

void TMainForm::ComponentStateChanged() {
    UpdateConnectEnabled();
    if (!FFtpComponent->CommandRunning())
        FActionConnect->setChecked(FFtpComponent->FtpConnected());
    if (FFtpComponent->Mode() == fmListing)
        FTransferStatus->ForgetBatch(); // a listing is no part of the batch before it
    if (FCloseAfterCommand && !FFtpComponent->CommandRunning())
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FFtpComponent && !FFtpComponent->CommandRunning() && FFtpComponent->TransferQueue().Busy()) {
        // The rows stay in the kept queue and are offered again at the next start.
        if (!Prompts()->AskYesNo(this, tr("Transfers are queued or running. Stop them and quit?"))) {
            event->ignore();
            return;
        }
        FFtpComponent->StopTransferQueueAtOnce(); // nothing waits for a server to wind down
        FQueueKeeper->Flush();
    }
    if (!FFtpComponent || !FFtpComponent->CommandRunning()) {
        QMainWindow::closeEvent(event);
        if (event->isAccepted())
            TWindowMemory::Save(*this);
        return;
    }
    event->ignore();
    if (FCloseAfterCommand)
        return; // asked already: the window closes once the command has ended
    if (!Prompts()->AskYesNo(this, tr("A transfer is running. Stop it and quit?")))
        return;
    FCloseAfterCommand = true;
    FFtpComponent->CancelCommand();
}
