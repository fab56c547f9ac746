// Downloads one file through the component of a shown main window, its transfer display fed
// by every progress event, and prints the seconds the download took. The download is the
// component's Get File of the selected entry (a job on the session's thread, in ranges over
// the parallel connections as the window does it), without the transfer queue.
//   WindowTransferBench HOST:PORT REMOTE-PATH SIZE LOCAL-PATH
// Logs in anonymously. Exit code 0 when the file arrived whole.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <cstdio>

#include "app/MainFrm.h"
#include "app/TransferStatus.h"
#include "bench/support/RemoteSelection.h"
#include "component/Fernview.h"
#include "ftp/FtpClient.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: WindowTransferBench HOST:PORT REMOTE-PATH SIZE LOCAL-PATH\n");
        return 2;
    }
    const QString remote = QString::fromLocal8Bit(argv[2]);
    const qint64 size = QByteArray(argv[3]).toLongLong();
    const QString local = QString::fromLocal8Bit(argv[4]);

    // SKERRY_BENCH_BARE=1: the component alone in a window of its own, without the main
    // window and its display, to tell the display's cost from the component's.
    const bool bare = qEnvironmentVariableIntValue("SKERRY_BENCH_BARE") == 1;
    TMainForm form;
    TMwFernview bareComponent;
    if (bare)
        bareComponent.show();
    else
        form.show();
    QCoreApplication::processEvents();
    TMwFernview& component = bare ? bareComponent : *form.FtpComponent();
    component.Ftp()->SetHost(QString::fromLocal8Bit(argv[1]));
    component.Ftp()->SetUsername(QStringLiteral("anonymous"));
    component.Ftp()->SetPassword(QStringLiteral("bench@"));
    if (!component.FtpConnect()) {
        std::fprintf(stderr, "WindowTransferBench: no connection\n");
        return 1;
    }
    component.Ftp()->SetTransferType(ftBinary); // the client starts in ASCII, which converts line ends
    component.SetUseTransferQueue(false);
    if (bare)
        component.SetParallelTransfers(form.FtpComponent()->ParallelTransfers()); // as the window's
    component.SetFtpClientPrivileges({cpAllowDownload});
    component.OnGetLocalFile = [local](QObject*, const QString&, QString& target) { target = local; };
    if (!SelectRemoteFile(component, remote)) {
        std::fprintf(stderr, "WindowTransferBench: %s is not listed\n", qPrintable(remote));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    component.OpenSelected(); // returns when its job has ended
    const bool done = QFileInfo(local).size() == size;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const bool shown = bare || !form.TransferStatus()->Resting();
    component.FtpDisconnect();
    if (!done || QFileInfo(local).size() != size) {
        std::fprintf(stderr, "WindowTransferBench: the download failed or is short; the log:\n%s\n",
                     qPrintable(component.LogPanel()->LogMemo()->toPlainText()));
        return 1;
    }
    if (!shown) {
        std::fprintf(stderr, "WindowTransferBench: the transfer display never woke\n");
        return 1;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}
