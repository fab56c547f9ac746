// Folder download benchmark of the browser component: connects TMwFernview to an FTP server,
// selects one folder of the listed directory and runs the component's download command with
// its folder dialog and its question answered, timing the command from call to return.
// Prints one line:
//   download_ms=<ms> files=<n>
// Usage: FernviewDownloadBench HOST PORT USER PASSWORD PARENT FOLDER LOCALDIR [PARALLEL]
// PARALLEL is the component's ParallelTransfers, 4 (the application's default) when left out.
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <cstdio>

#include "component/Fernview.h"
#include "platform/gui/PromptService.h"
#include "view/FtpListView.h"

namespace {

// Picks the given folder and says yes; anything else is cancelled.
class TAnsweringPrompts : public IPromptService {
public:
    explicit TAnsweringPrompts(QString folder) : FFolder(std::move(folder)) {}
    bool AskYesNo(QWidget*, const QString&) override { return true; }
    void ShowError(QWidget*, const QString& message) override {
        std::fprintf(stderr, "FernviewDownloadBench: %s\n", qPrintable(message));
    }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return FFolder; }

private:
    QString FFolder;
};

int CountFiles(const QString& folder) {
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 8 && argc != 9) {
        std::fprintf(
            stderr,
            "usage: FernviewDownloadBench HOST PORT USER PASSWORD PARENT FOLDER LOCALDIR [PARALLEL]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[6]);
    const QString localDir = QString::fromLocal8Bit(argv[7]);
    SetPrompts(std::make_shared<TAnsweringPrompts>(localDir));
    TMwFernview view;
    view.resize(1000, 700);
    view.show();
    view.SetFtpClientPrivileges({cpAllowDownload});
    view.SetParallelTransfers(argc == 9 ? QString::fromLocal8Bit(argv[8]).toInt() : 4);
    QCoreApplication::processEvents();

    TFtpClient* ftp = view.Ftp();
    ftp->SetHost(QString::fromLocal8Bit(argv[1]));
    ftp->SetPort(quint16(QString::fromLocal8Bit(argv[2]).toUInt()));
    ftp->SetUsername(QString::fromLocal8Bit(argv[3]));
    ftp->SetPassword(QString::fromLocal8Bit(argv[4]));
    ftp->SetTransferType(ftBinary);
    view.SetFtpRemoteDir(QString::fromLocal8Bit(argv[5]));
    try {
        if (!view.FtpConnect()) {
            std::fprintf(stderr, "FernviewDownloadBench: could not connect\n");
            return 1;
        }
        TFtpListView* list = view.ListView();
        for (int item = 0; item < list->ItemCount(); ++item)
            list->SetItemSelected(item, list->ItemCaption(item) == folder);
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        view.DownloadSelection();
        const qint64 downloadNs = clock.nsecsElapsed();
        std::printf("download_ms=%.1f files=%d\n", double(downloadNs) / 1e6, CountFiles(localDir));
        view.FtpDisconnect();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FernviewDownloadBench: %s\n", error.what());
        return 1;
    }
    return 0;
}
