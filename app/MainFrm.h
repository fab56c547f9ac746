#pragma once
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <memory>

#include "ftp/FtpTypes.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class TMwFernview;
class TLanguageSwitch;
class TPasswordStore;
class TTransferStatus;
class TFtpQueueKeeper;
class TFtpQueuePanel;
class QSplitter;

// The Skerry main window: the connection boxes on the left, the FTP browser component filling
// the rest, one command that connects and disconnects, and the loading and saving of the
// connection data in small settings files. The password is never read from or written to a
// settings file. The last saved settings file is named in the default settings file
// "skerry.ini" of the settings folder (the working directory), which the window reads when it
// is first shown.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    // Gives the queue's followers back in the reverse order (the panel, then the keeper).
    ~TMainForm() override;

    // The settings folder, "./": relative names resolve against the working directory.
    static QString ConfigFolder();
    static QString DefaultSettingsFile();
    // The certificates the user trusts always: "trusted-certificates" in the user's
    // configuration folder for the application (made readable by its owner only), never in
    // the working folder.
    static QString TrustedCertificatesFile();

    // Fills the boxes (all but the password) from the current settings file, then the title.
    void LoadSettings();
    // "Skerry - " followed by the settings file's path as it is (a "[*]" in the path is text,
    // not the modified mark).
    void UpdateTitle();

    // The commands' handlers.
    void btnConnectClick();
    void btnLoadClick();
    void btnSaveAsClick();
    // Stores the check state of "Allow file commands"; it counts from the next start.
    void FileCommandsClick();
    // Loads a settings file of the "File" menu's recent list; one that no longer exists is
    // taken off the list with a message.
    void RecentFileClick(const QString& fileName);
    // The "Language" menu: the window, the component and Qt's dialogs change to the language
    // at once, and it is stored as "LANGUAGE" in section "OPTIONS" of the default settings
    // file for the next start.
    void LanguageClick(const QString& language);

    QString SettingsFileName() const { return FSettingsFileName; }
    TMwFernview* FtpComponent() const { return FFtpComponent; }

    QLineEdit* EditServer() const { return FEditServer; }
    QLineEdit* EditUser() const { return FEditUser; }
    QLineEdit* EditPass() const { return FEditPass; }
    QLineEdit* EditDir() const { return FEditDir; }
    QCheckBox* CheckBox1() const { return FCheckBox1; }
    // The protocol choice below "Passive Mode": "FTP", "FTP over TLS", "SFTP" (each item's
    // data its TFtpProtocol). Passive mode counts for FTP only and is disabled for SFTP.
    QComboBox* ComboProtocol() const { return FComboProtocol; }
    TFtpProtocol ChosenProtocol() const;
    void ChooseProtocol(TFtpProtocol protocol);
    // "Remember password": the password of this server and login is kept in the desktop's
    // secret service and filled in when the settings are loaded; disabled, with the reason as
    // its tooltip, while no secret service answers.
    QCheckBox* CheckRememberPassword() const { return FCheckRememberPassword; }
    TPasswordStore* PasswordStore() const { return FPasswordStore; }
    QWidget* ConnectionPanel() const { return FConnectionPanel; }
    QWidget* HostPanel() const { return FHostPanel; }
    QToolBar* ToolBar() const { return FToolBar; }
    QAction* FileExit1() const { return FFileExit1; }
    QAction* ActionConnect() const { return FActionConnect; }
    QAction* ActionLoad() const { return FActionLoad; }
    QAction* ActionSave() const { return FActionSave; }
    // The language commands, each named in its own language and checked while in use.
    QAction* ActionEnglish() const { return FActionEnglish; }
    QAction* ActionGerman() const { return FActionGerman; }
    TLanguageSwitch* LanguageSwitch() const { return FLanguageSwitch; }
    QAction* ActionFileCommands() const { return FActionFileCommands; }
    // The "File" menu's entries for the recent settings files, newest first (&1 to &8, also
    // Ctrl+1 to Ctrl+8).
    const QList<QAction*>& RecentFileActions() const { return FRecentFileActions; }
    QStringList RecentFiles() const { return FRecentFiles; }
    QMenu* FileMenu() const { return FFileMenu; }
    // Whether this window granted the file commands (the stored option as read at creation).
    bool FileCommandsGranted() const { return FFileCommandsGranted; }
    // Says in the status bar that a changed option counts from the next start.
    QLabel* RestartNotice() const { return FRestartNotice; }
    TTransferStatus* TransferStatus() const { return FTransferStatus; }
    // The transfer queue's panel below the component, and its sums in the status bar.
    TFtpQueuePanel* QueuePanel() const { return FQueuePanel; }
    QLabel* QueueTotals() const { return FQueueTotals; }
    // Keeps the queue's unfinished rows in transfer-queue.json of the user's data folder.
    TFtpQueueKeeper* QueueKeeper() const { return FQueueKeeper.get(); }
    // The window's five command images, and the seven handed to the component.
    const QList<QIcon>& ImageList1() const { return FImageList1; }
    const QList<QIcon>& ImageList2() const { return FImageList2; }

protected:
    void showEvent(QShowEvent* event) override;
    // While the component runs a command, closing (or Quit) asks first; Yes ends the command
    // and the window closes once it has ended, No changes nothing.
    void closeEvent(QCloseEvent* event) override;
    // A new language: every text of the window is given anew.
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void GrantFileCommands();
    void AddUploadCommand();
    void ConnectProgress();
    void UpdateRestartNotice();
    void CreatePanels();
    QWidget* CreateConnectionPanel();
    // A box with its label above it; their texts come from RetranslateUi.
    QLineEdit* AddBox(QWidget* panel, int labelY, int boxY);
    void LayOutCheckBoxes();
    void RetranslateUi();
    QString StoredOrDesktopLanguage();
    void SelectLanguage(const QString& language);
    static QString IniFilter();
    void ApplyFont();
    void CenterOnScreen();
    void EnsureConfigFolder();
    // Connect needs the server and the login box filled; it, the settings commands (the recent
    // files among them) and "Allow file commands" are disabled while the component runs a command.
    void UpdateConnectEnabled();
    void ConnectFromBoxes();
    // An address with a protocol in the Server box ("sftp://host:2222/path") is taken apart:
    // the protocol choice, the login and password (when named) and the start folder (when
    // named) take its parts and the box keeps the host and port. A box that holds no valid
    // address is left as it is: false, with the reason in error.
    bool ApplyServerAddress(QString& error);
    void UpdatePassiveEnabled();
    void ComponentStateChanged();
    // The queue: kept across runs, its panel and its sums; rows of the last run that belong to
    // the server just logged in to are offered again.
    void CreateQueue();
    void UpdateQueueTotals();
    void OfferKeptRows();
    QAction* NewAction(const QString& category, int imageIndex);
    // The recent list with the current settings file on top, stored and shown.
    void RememberRecentFile();
    void StoreRecentFiles(const QStringList& files);
    void UpdateRecentFileMenu();
    // Remembered passwords: looked up for the boxes' server and login, kept or removed as the
    // check box is ticked, kept again at each connect while it is ticked.
    void LookUpPassword();
    void RememberPasswordClick(bool ticked);
    void KeepPasswordIfWanted();
    void UpdateRememberBox();

    QString FSettingsFileName;
    TMwFernview* FFtpComponent = nullptr;

    QList<QIcon> FImageList1;
    QList<QIcon> FImageList2;
    QAction* FFileExit1 = nullptr;
    QAction* FActionConnect = nullptr;
    QAction* FActionLoad = nullptr;
    QAction* FActionSave = nullptr;
    QAction* FActionEnglish = nullptr;
    QAction* FActionGerman = nullptr;
    QAction* FActionFileCommands = nullptr;
    QMenu* FFileMenu = nullptr;
    QMenu* FSettingsMenu = nullptr;
    QMenu* FFtpMenu = nullptr;
    QMenu* FLanguageMenu = nullptr;
    TLanguageSwitch* FLanguageSwitch = nullptr;
    QAction* FRecentSeparator = nullptr;
    QList<QAction*> FRecentFileActions;
    QStringList FRecentFiles;
    bool FFileCommandsGranted = false;
    QLabel* FRestartNotice = nullptr;
    TTransferStatus* FTransferStatus = nullptr;
    QToolBar* FToolBar = nullptr;
    QWidget* FConnectionPanel = nullptr;
    QWidget* FHostPanel = nullptr;
    QList<QLabel*> FBoxLabels; // of the server, login, password and initial-directory boxes
    QLineEdit* FEditServer = nullptr;
    QLineEdit* FEditUser = nullptr;
    QLineEdit* FEditPass = nullptr;
    QLineEdit* FEditDir = nullptr;
    QCheckBox* FCheckBox1 = nullptr;
    QComboBox* FComboProtocol = nullptr;
    QCheckBox* FCheckRememberPassword = nullptr;
    TPasswordStore* FPasswordStore = nullptr;
    bool FShown = false;
    bool FCloseAfterCommand = false; // the user chose to stop the command and quit
    std::unique_ptr<TFtpQueueKeeper> FQueueKeeper;
    TFtpQueuePanel* FQueuePanel = nullptr;
    QSplitter* FQueueSplitter = nullptr;
    QLabel* FQueueTotals = nullptr;
};
