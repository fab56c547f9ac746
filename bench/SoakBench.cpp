// Soak: many cycles of connect, list, get, put, delete and disconnect against one loopback
// pyftpdlib server, first through the engine (one client and one session facade for every
// cycle), then through TMwFernview offscreen (its own commands: connect, the download of a
// selected file, an upload, a delete of the uploaded file, disconnect; the log panel, which
// keeps every line by design, emptied after each cycle). Resident memory and
// open descriptors are taken after the first 100 cycles and after the last; a part fails
// when either grew by more than the allowed share. Prints one line per part:
//   part=<engine|component> cycles=<n> seconds=<s> rss100_kib=<k> rss_end_kib=<k>
//   rss_growth_pct=<p> fds100=<n> fds_end=<n> failures=<n>
// Usage: SoakBench SERVER_SCRIPT [ENGINE_CYCLES] [COMPONENT_CYCLES]
//   SERVER_SCRIPT: tests/servers/ftp_test_server.py
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "component/Fernview.h"
#include "engine/FtpConnection.h"
#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "platform/gui/PromptService.h"
#include "tests/support/ProcessUsage.h"
#include "view/FtpListView.h"
#include "view/FtpLogPanel.h"

namespace {

constexpr int MeasureAfter = 100;
constexpr double AllowedGrowthPercent = 5.0;
const QByteArray FileContent = QByteArray("soak file line\n").repeated(64 * 1024 / 15);

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The loopback pyftpdlib server over a temporary folder.
class TSoakServer {
public:
    explicit TSoakServer(const QString& script) {
        WriteBytes(FRoot.filePath(QStringLiteral("soak.bin")), FileContent);
        FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        FProcess.setArguments({script, QStringLiteral("--root"), FRoot.path()});
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        FProcess.start();
        if (FProcess.waitForReadyRead(10000))
            FPort = quint16(FProcess.readLine().trimmed().toUInt());
    }
    ~TSoakServer() {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
    }
    quint16 Port() const { return FPort; }

private:
    QTemporaryDir FRoot;
    QProcess FProcess;
    quint16 FPort = 0;
};

// Says yes to every question; the soak has no other dialogs.
class TYesPrompts : public IPromptService {
public:
    bool AskYesNo(QWidget*, const QString&) override { return true; }
    void ShowError(QWidget*, const QString& message) override {
        std::fprintf(stderr, "SoakBench: %s\n", qPrintable(message));
    }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

struct TSoakFigures {
    qint64 Rss100 = 0;
    qint64 RssEnd = 0;
    int Fds100 = 0;
    int FdsEnd = 0;
    int Failures = 0;
    qint64 Milliseconds = 0;
};

// Runs the cycles, measuring after the first MeasureAfter and after the last.
TSoakFigures Soak(int cycles, const std::function<bool(int)>& cycle) {
    TSoakFigures figures;
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= cycles; ++i) {
        if (!cycle(i))
            ++figures.Failures;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (i == MeasureAfter) {
            figures.Rss100 = ResidentKiB();
            figures.Fds100 = OpenDescriptorCount();
        }
    }
    figures.RssEnd = ResidentKiB();
    figures.FdsEnd = OpenDescriptorCount();
    figures.Milliseconds = timer.elapsed();
    return figures;
}

// Prints the part's line; true when it stayed within its bounds.
bool Report(const char* part, int cycles, const TSoakFigures& f) {
    const double growth = f.Rss100 > 0 ? 100.0 * double(f.RssEnd - f.Rss100) / double(f.Rss100) : 0.0;
    std::printf("part=%s cycles=%d seconds=%.1f rss100_kib=%lld rss_end_kib=%lld rss_growth_pct=%.2f "
                "fds100=%d fds_end=%d failures=%d\n",
                part, cycles, double(f.Milliseconds) / 1000.0, static_cast<long long>(f.Rss100),
                static_cast<long long>(f.RssEnd), growth, f.Fds100, f.FdsEnd, f.Failures);
    std::fflush(stdout);
    return f.Failures == 0 && growth <= AllowedGrowthPercent && f.FdsEnd <= f.Fds100;
}

bool EngineCycle(TFtpClient& client, TFtpConnection& session, const QTemporaryDir& local, int i) {
    const QString fetched = local.filePath(QStringLiteral("fetched.bin"));
    const QString upload = local.filePath(QStringLiteral("upload.bin"));
    const QString remote = QStringLiteral("up-%1.bin").arg(i);
    bool ok = session.Connect(QString());
    if (ok) {
        try {
            ok = client.List().size() >= 1;
        } catch (const EFtpError& error) {
            std::fprintf(stderr, "SoakBench: %s\n", qPrintable(error.Message()));
            ok = false;
        }
        ok = session.GetFile(QStringLiteral("soak.bin"), fetched) && ok;
        ok = session.PutFile(upload, remote) && ok;
        ok = session.DeleteFile(remote) && ok;
    }
    session.Disconnect();
    QFile::remove(fetched);
    return ok && !client.Connected();
}

bool ComponentCycle(TMwFernview& view, const QTemporaryDir& local, int i) {
    const QString fetched = local.filePath(QStringLiteral("fetched.bin"));
    const QString uploadName = QStringLiteral("view-%1.bin").arg(i);
    const QString upload = local.filePath(uploadName);
    WriteBytes(upload, FileContent);
    bool ok = view.FtpConnect();
    TFtpListView* list = view.ListView();
    const auto select = [list](const QString& caption) {
        list->ClearSelection();
        bool found = false;
        for (int item = 0; item < list->ItemCount(); ++item)
            if (list->ItemCaption(item) == caption) {
                list->SetItemSelected(item, true);
                found = true;
            }
        return found;
    };
    if (ok) {
        view.OnGetLocalFile = [fetched](QObject*, const QString&, QString& localFile) {
            localFile = fetched;
        };
        ok = select(QStringLiteral("soak.bin"));
        view.OpenSelected();
        ok = ok && QFileInfo(fetched).size() == FileContent.size();
        view.UploadFiles(upload + QStringLiteral("\r\n"));
        ok = select(uploadName) && ok;
        view.DeleteSelection();
        ok = !select(uploadName) && ok;
        view.FtpDisconnect();
    }
    QFile::remove(fetched);
    QFile::remove(upload);
    // The log panel keeps every line by design (about 20 KiB of text per cycle); emptied here,
    // it hides no leak elsewhere.
    if (auto* log = view.LogPanel()->findChild<QPlainTextEdit*>())
        log->clear();
    return ok && !view.FtpConnected();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: SoakBench SERVER_SCRIPT [ENGINE_CYCLES] [COMPONENT_CYCLES]\n");
        return 2;
    }
    const int engineCycles = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    const int componentCycles = argc > 3 ? QByteArray(argv[3]).toInt() : 200;
    TSoakServer server(QString::fromLocal8Bit(argv[1]));
    if (server.Port() == 0) {
        std::fprintf(stderr, "SoakBench: the server did not start\n");
        return 1;
    }
    QTemporaryDir local;
    WriteBytes(local.filePath(QStringLiteral("upload.bin")), FileContent);
    bool within = true;

    {
        TFtpClient client;
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(server.Port());
        client.SetUsername(QStringLiteral("user"));
        client.SetPassword(QStringLiteral("secret"));
        client.SetTransferType(ftBinary);
        QObject owner;
        auto* logger = new TLogger(&owner);
        TFtpConnection session;
        session.SetFtp(&client);
        session.SetLogger(logger);
        const TSoakFigures figures =
            Soak(engineCycles, [&](int i) { return EngineCycle(client, session, local, i); });
        within = Report("engine", engineCycles, figures) && within;
    }

    if (componentCycles > 0) {
        SetPrompts(std::make_shared<TYesPrompts>());
        TMwFernview view;
        view.SetFtpClientPrivileges(TFtpPrivileges{cpAllowDelete, cpAllowDownload, cpAllowUpload});
        view.Loaded();
        view.resize(900, 600);
        view.show();
        view.Ftp()->SetHost(QStringLiteral("127.0.0.1"));
        view.Ftp()->SetPort(server.Port());
        view.Ftp()->SetUsername(QStringLiteral("user"));
        view.Ftp()->SetPassword(QStringLiteral("secret"));
        view.Ftp()->SetTransferType(ftBinary);
        const TSoakFigures figures =
            Soak(componentCycles, [&](int i) { return ComponentCycle(view, local, i); });
        within = Report("component", componentCycles, figures) && within;
    }
    return within ? 0 : 1;
}
