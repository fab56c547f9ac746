// The hostile-server rows that concern what a person sees, through TMwFernview offscreen:
// hostile names in the list, a huge listing, a stall during a refresh and a drop in the
// middle of a download started by the download command. Every row is checked the same way:
// the window left its busy state, the list is consistent and shows names only with their
// control characters made visible, a log line says what happened, every log line is printable
// and keeps the password secret, nothing was written outside the target folder and no
// partial file is left, no descriptor leaked, the wait stayed within its timeouts, and the
// same component connects to a good server afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>

#include "platform/gui/ErrorHandler.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TextChecks.h"
#include "view/FtpListView.h"

namespace {

using TAction = TScriptedAction;

// What the fixture's component may do by default; a row that needs more sets its own privileges in
// Act.
const TFtpPrivileges DownloadPrivileges{cpAllowDownload};
// Kept short because a stalling row really waits this long. Together with a row's Waits it forms
// the time limit checked in the test body.
constexpr int ReadTimeoutSeconds = 2;
// Allowance on top of the read timeouts for the work itself, such as sending and parsing the huge
// listing.
constexpr qint64 SlackMs = 5000;
// Has to stay equal to the probe's password: if they differed, the search for it in the log would
// find nothing and prove nothing.
const QString Password = QStringLiteral("secret"); // what TFernviewProbe logs in with

// Takes the length from the array type, so NUL bytes inside the literal survive; only the
// terminator is left off. "a\0b" is an array of 4 and gives 3 bytes, where a conversion from const
// char* would stop after "a".
template <std::size_t N> QByteArray Bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// What a row's Act and Check work on. It holds references, so it must not outlive the scripted
// server, which exists only in the inner block of the test body.
struct TFernviewRun {
    TFernviewProbe& Probe;
    TScriptedFtpServer& Server;
    QString Target;

    // Compares with the raw caption, not the text shown: a name holding a CR is selected by
    // "cr\rname" with a real CR, not by its visible form. The old selection is dropped first; if
    // nothing matches, nothing is selected, and if several entries match, they are all selected.
    void Select(const QString& caption) const {
        TFtpListView* list = Probe.View->ListView();
        list->ClearSelection();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->ItemCaption(i) == caption)
                list->SetItemSelected(i, true);
    }
};

// One hostile server and what must be true afterwards. The rows are written as braced lists, so
// the order of the fields counts. Script and Check may be empty and are then skipped, and an empty
// Fragment turns off the log search; Act is called without a test and must be set.
struct TFernviewRow {
    std::string Id;
    std::function<void(TScriptedFtpServer&)> Script;
    std::function<void(TFernviewRun&)> Act;
    QString Fragment;                // a log line holds it
    // For example, 1 allows 1 * 2 * 1000 + 5000 = 7000 ms for Act, and 3 allows 11000 ms.
    int Waits = 1;                   // read timeouts the row may spend waiting
    // Names are relative to the target folder. Left empty, it demands that the row leaves no file
    // there at all.
    QMap<QString, QByteArray> Files; // the target folder afterwards
    // Runs after the common checks but before the component connects to the good server, so it
    // still sees the list and log that the hostile one left.
    std::function<void(TFernviewRun&)> Check;
};

// googletest finds this through the type's namespace and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const TFernviewRow& row, std::ostream* out) {
    *out << row.Id;
}

class FernviewHostileServer : public ::testing::TestWithParam<TFernviewRow> {
protected:
    void SetUp() override {
        WriteFile(FGood.Root() + QStringLiteral("/good.txt"), "good");
        // Whatever a first connection opens for good (file-type data, fonts) is open before
        // the descriptors are counted.
        FProbe.Target(FGood);
        // Leaves the component disconnected again, so each row starts with one that has already
        // been connected once.
        FProbe.Connect();
        FProbe.View->FtpDisconnect();
        QDir().mkpath(FSandbox.Path(QStringLiteral("target")));
        // A marker beside the target folder: the snapshot comparison fails if a download changes
        // or removes it.
        FSandbox.Write(QStringLiteral("outside.txt"), "outside");
    }

    void ExpectWindowUsable(const TFernviewRun& run);
    void ExpectRecovers();

    TFtpTestServer FGood;
    TTempFolder FSandbox;
    // Declared last and so destroyed first, while the good server and the sandbox still exist. The
    // function given here sets the privileges before SetUp makes its first connection.
    TFernviewProbe FProbe{[](TMwFernview& view) { view.SetFtpClientPrivileges(DownloadPrivileges); }};
};

// Busy state left, the list consistent and shown without hidden characters, every log line
// printable and without the password.
void FernviewHostileServer::ExpectWindowUsable(const TFernviewRun& run) {
    EXPECT_FALSE(FProbe.View->Busy());
    EXPECT_TRUE(FProbe.View->ListView()->isEnabled());
    TFtpListModel* model = FProbe.View->ListView()->Model();
    // The model and the list view must agree on the number of entries; a difference would mean
    // that one of them kept rows of an earlier listing.
    EXPECT_EQ(model->rowCount(), FProbe.View->ListView()->ItemCount());
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString shown =
            model->data(model->index(row, TFtpListModel::NameColumn), Qt::DisplayRole).toString();
        // A failure prints the name percent-encoded, so the offending character can be read in the
        // report instead of acting on the terminal.
        EXPECT_FALSE(HasHiddenCharacter(shown)) << shown.toUtf8().toPercentEncoding().toStdString();
    }
    // Gathers the places where server text can surface: the log, the log panel, uncaught errors
    // and error prompts. The password and printability checks then cover them alike.
    QStringList texts = FProbe.Lines() + FProbe.PanelLines() + FProbe.UncaughtErrors + FProbe.Prompts->Errors;
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(Password)) << text.toStdString();
        // An entry may hold several lines, so it is split at CRLF first. "a\r\nb" is checked as
        // "a" and "b", while "a\rb" stays whole and its lone CR is examined with the rest.
        for (const QString& line : text.split(QStringLiteral("\r\n")))
            EXPECT_FALSE(HasHiddenCharacter(line)) << line.toUtf8().toPercentEncoding(" :\"/").toStdString();
    }
    // Empty for the row whose connection ends in an uncaught error, which looks at the error text
    // instead.
    const QString fragment = GetParam().Fragment;
    if (!fragment.isEmpty()) {
        EXPECT_TRUE(FProbe.Lines().join(u'\n').contains(fragment))
            << "log:\n"
            << FProbe.Lines().join(u'\n').toStdString() << "\nexpected: " << fragment.toStdString();
    }
    (void)run;
}

// Uses the same component, so state left over from the hostile session would show here. It
// disconnects at the end because the test body counts descriptors afterwards, and an open
// connection would count as a leak.
void FernviewHostileServer::ExpectRecovers() {
    FProbe.View->FtpDisconnect();
    FProbe.Target(FGood);
    EXPECT_TRUE(FProbe.View->FtpConnect()) << FProbe.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(FProbe.Captions().contains(QStringLiteral("good.txt")));
    FProbe.View->FtpDisconnect();
    EXPECT_FALSE(FProbe.View->FtpConnected());
}

TEST_P(FernviewHostileServer, WindowStaysUsable) {
    const TFernviewRow& row = GetParam();
    // Taken after SetUp, so it already contains outside.txt; the expected state is built from it
    // below.
    const QMap<QString, QByteArray> before = FSandbox.Snapshot();
    // Counted before the scripted server exists. The block below ends that server's life, so the
    // two counts compare like with like.
    const int descriptors = OpenDescriptorCount();
    {
        TScriptedFtpServer server;
        // The script must be in place before Act connects, since even the greeting can be
        // scripted.
        if (row.Script)
            row.Script(server);
        FProbe.Target(server);
        FProbe.View->Ftp()->SetReadTimeout(ReadTimeoutSeconds);
        // Drops the lines of SetUp's good connection, so the row's fragment has to come from the
        // hostile session.
        FProbe.ClearLog();
        TFernviewRun run{FProbe, server, FSandbox.Path(QStringLiteral("target"))};
        QElapsedTimer timer;
        timer.start();
        row.Act(run);
        // Only Act is timed; the checks and the reconnect below do not count.
        EXPECT_LE(timer.elapsed(), row.Waits * ReadTimeoutSeconds * 1000 + SlackMs)
            << "the row took too long";
        // These checks and the row's own come before ExpectRecovers, whose connection to the good
        // server replaces the listing.
        ExpectWindowUsable(run);
        if (row.Check)
            row.Check(run);

        // The state before plus the row's files: "flink" becomes "target/flink" with its content.
        // Comparing the whole maps catches an extra, a missing and a changed file alike, so a
        // partial download fails here without a check of its own.
        QMap<QString, QByteArray> expected = before;
        for (auto it = row.Files.cbegin(); it != row.Files.cend(); ++it)
            expected.insert(QStringLiteral("target/") + it.key(), it.value());
        EXPECT_EQ(FSandbox.Snapshot(), expected) << "files outside the target, partial or left over";
        ExpectRecovers();
    }
    // Objects given to deleteLater are destroyed only when this event is delivered, and no event
    // loop runs here to do it. Without this step, sockets waiting for deletion could be counted as
    // leaked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "descriptors leaked";
}

// Needs Bytes because of the NUL in the second name, where a plain conversion would cut the
// listing off. The bytes e2 80 ae are the UTF-8 form of U+202E, which reverses the display order
// of the text after it. The harmless last entry shows that the bad names do not cost the rest of
// the listing.
const QByteArray HostileList = Bytes("-rw-r--r-- 1 o g 3 Jan 1 2020 cr\rname\r\n"
                                     "-rw-r--r-- 1 o g 3 Jan 1 2020 nul\0name\r\n"
                                     "-rw-r--r-- 1 o g 3 Jan 1 2020 tab\tname\r\n"
                                     "-rw-r--r-- 1 o g 3 Jan 1 2020 esc\x1b[2Jname\r\n"
                                     "-rw-r--r-- 1 o g 3 Jan 1 2020 rlo\xe2\x80\xaetxt.exe\r\n"
                                     "-rw-r--r-- 1 o g 3 Jan 1 2020 ok.txt\r\n");

// Each row gets a fixture and a server of its own, so the order of the rows does not matter and a
// new one can go anywhere.
std::vector<TFernviewRow> Rows() {
    std::vector<TFernviewRow> rows;
    rows.push_back(
        {"HostileNamesInTheList",
         [](TScriptedFtpServer& server) {
             server.On(QStringLiteral("LIST"), TAction::Transfer(HostileList));
         },
         [](TFernviewRun& run) {
             run.Probe.Connect();
             // Fetching the entry whose name holds a CR: refused before anything is sent.
             run.Probe.View->OnGetLocalFile = [&run](QObject*, const QString&, QString& local) {
                 // Points into the target folder although no file is expected: if the fetch did go
                 // ahead, the snapshot would show "cr-name" there.
                 local = QDir(run.Target).filePath(QStringLiteral("cr-name"));
             };
             run.Select(QStringLiteral("cr\rname"));
             run.Probe.View->OpenSelected();
         },
         QStringLiteral("Not sent: \"cr\\rname\""),
         1,
         {},
         [](TFernviewRun& run) {
             // The captions keep the name as the server sent it, escape byte included, because
             // commands are built on the real name. Only the display text taken from the model
             // below has it written out as the characters \x1b.
             const QStringList captions = run.Probe.Captions();
             EXPECT_TRUE(captions.contains(QStringLiteral("esc\x1b[2Jname")))
                 << captions.join(u'|').toStdString();
             EXPECT_TRUE(captions.contains(QStringLiteral("ok.txt")));
             TFtpListModel* model = run.Probe.View->ListView()->Model();
             QStringList shown;
             for (int row = 0; row < model->rowCount(); ++row)
                 shown
                     << model->data(model->index(row, TFtpListModel::NameColumn), Qt::DisplayRole).toString();
             EXPECT_TRUE(shown.contains(QStringLiteral("esc\\x1b[2Jname"))) << shown.join(u'|').toStdString();
             EXPECT_TRUE(shown.contains(QStringLiteral("rlo\\u202etxt.exe")));
             // Looks for "name" instead of the full caption. Had the CR gone out, it could have
             // broken the command in two, and the half holding only "name" would still be found.
             for (const QByteArray& command : run.Server.RawCommands())
                 EXPECT_FALSE(command.contains("name")) << command.toStdString();
         }});

    // Links whose kind LIST does not tell are shown as links, not as files of their listed size;
    // opening one tries the folder first (CWD), then gets it as a file.
    rows.push_back(
        {"LinksOfUnknownKindInTheList",
         [](TScriptedFtpServer& server) {
             // Both lines carry a size, 1000 and 7, which for a link says nothing about its
             // target; Act checks that neither is displayed.
             server.On(QStringLiteral("LIST"),
                       TAction::Transfer("lrwxrwxrwx 1 o g 1000 Jan 1 2020 docs -> real\r\n"
                                         "lrwxrwxrwx 1 o g 7 Jan 1 2020 flink -> top.txt\r\n"));
             // The trailing 1 limits the refusal to the first CWD, the one for flink; the later
             // CWD for docs is answered normally.
             server.On(QStringLiteral("CWD"), TAction::Answer("550 flink: Not a directory.\r\n"), 1);
             server.On(QStringLiteral("RETR"), TAction::Transfer("top!!!"));
         },
         [](TFernviewRun& run) {
             run.Probe.View->SetFtpClientPrivileges(TFtpPrivileges{cpAllowDownload});
             run.Probe.Connect();
             TFtpListModel* model = run.Probe.View->ListView()->Model();
             for (int row = 0; row < model->rowCount(); ++row) {
                 // Empty text, not zero: the size is unknown. The type column likewise says link
                 // and not file.
                 EXPECT_EQ(model->data(model->index(row, TFtpListModel::SizeColumn), Qt::DisplayRole).toString(),
                           QString());
                 EXPECT_EQ(model->data(model->index(row, TFtpListModel::TypeColumn), Qt::DisplayRole).toString(),
                           TFtpListView::LinkTypeText());
             }
             run.Probe.View->OnGetLocalFile = [&run](QObject*, const QString&, QString& local) {
                 local = QDir(run.Target).filePath(QStringLiteral("flink"));
             };
             // flink has to be opened first: the refusal is scripted for the first CWD, and
             // opening docs changes the folder, after which flink could no longer be selected from
             // this list.
             run.Select(QStringLiteral("flink"));
             run.Probe.View->OpenSelected();
             run.Select(QStringLiteral("docs"));
             run.Probe.View->OpenSelected();
         },
         QStringLiteral("File download complete for \"flink\" (7 bytes)"),
         1,
         {{QStringLiteral("flink"), "top!!!"}},
         [](TFernviewRun& run) {
             const QStringList commands = run.Server.Commands();
             const qsizetype fileCwd = commands.indexOf(QStringLiteral("CWD flink"));
             const qsizetype retr = commands.indexOf(QStringLiteral("RETR flink"));
             const qsizetype folderCwd = commands.indexOf(QStringLiteral("CWD docs"));
             // indexOf gives -1 for a command that was not sent. Since fileCwd must be at least 0
             // and the others must be larger in turn, this one line proves that the three were
             // sent and in which order.
             EXPECT_TRUE(fileCwd >= 0 && retr > fileCwd && folderCwd > retr) << commands.join(u'|').toStdString();
             // The folder attempt on docs succeeded, so it must not be followed by an attempt to
             // get it as a file.
             EXPECT_EQ(commands.filter(QStringLiteral("RETR docs")), QStringList());
         }});

    // "x" and "x\r" side by side: the second keeps its CR, shows it, and every command on it is
    // refused with a log line; nothing is sent for either name.
    rows.push_back(
        {"NameEndingInCrBesideItsTwin",
         [](TScriptedFtpServer& server) {
             // Only the last CR and LF end a line. "x\r\r\n" is therefore the name "x\r", and a
             // parser that strips every trailing CR would turn it into a second "x".
             server.On(QStringLiteral("LIST"), TAction::Transfer("-rw-r--r-- 1 o g 3 Jan 1 2020 x\r\n"
                                                                 "-rw-r--r-- 1 o g 3 Jan 1 2020 x\r\r\n"));
         },
         [](TFernviewRun& run) {
             // The fixture allows downloads only. Delete and rename are added so that what stops
             // them is the name and not a lacking privilege.
             run.Probe.View->SetFtpClientPrivileges(
                 TFtpPrivileges{cpAllowDownload, cpAllowDelete, cpAllowRename});
             run.Probe.Connect();
             run.Probe.View->OnGetLocalFile = [&run](QObject*, const QString&, QString& local) {
                 local = QDir(run.Target).filePath(QStringLiteral("x-cr"));
             };
             // Any question on the way is answered with yes, so an unsent delete cannot be the
             // result of a declined confirmation.
             run.Probe.Prompts->YesNoAnswer = true;
             const QString twin = QStringLiteral("x\r");
             // The exact comparison in Select matters here: it picks "x\r" and leaves its twin "x"
             // alone. The selection is made anew before each command, so none depends on what the
             // previous one left selected.
             run.Select(twin);
             run.Probe.View->OpenSelected();
             run.Select(twin);
             run.Probe.View->DeleteSelection();
             run.Select(twin);
             run.Probe.View->RenameItem(twin, QStringLiteral("renamed"));
         },
         QStringLiteral("Not sent: \"x\\r\""),
         1,
         {},
         [](TFernviewRun& run) {
             EXPECT_EQ(run.Probe.Captions(), (QStringList{QStringLiteral("x"), QStringLiteral("x\r")}));
             TFtpListModel* model = run.Probe.View->ListView()->Model();
             QStringList shown;
             for (int row = 0; row < model->rowCount(); ++row)
                 shown
                     << model->data(model->index(row, TFtpListModel::NameColumn), Qt::DisplayRole).toString();
             // Sorted because this check is about the visible forms, not the order; the comparison
             // of captions above does fix the order.
             shown.sort();
             EXPECT_EQ(shown, (QStringList{QStringLiteral("x"), QStringLiteral("x\\r")}));
             // Get, Delete and Rename each logged why nothing was sent.
             int refusals = 0;
             // The quote right after the visible \r ties the line to the name that ends in CR, so
             // a refusal of some other name is not counted.
             for (const QString& line : run.Probe.Lines())
                 if (line.startsWith(QStringLiteral("Not sent: ")) && line.contains(QStringLiteral("x\\r\"")))
                     ++refusals;
             EXPECT_EQ(refusals, 3) << run.Probe.Lines().join(u'\n').toStdString();
             for (const QString& command : run.Server.Commands())
                 for (const char* verb : {"RETR", "DELE", "RMD", "RNFR", "RNTO"})
                     EXPECT_FALSE(command.startsWith(QLatin1String(verb))) << command.toStdString();
         }});

    rows.push_back({"HugeListingIsCapped",
                    [](TScriptedFtpServer& server) {
                        // The body stays empty and the server makes the lines from a pattern and a
                        // count. A line with a six-digit number is 54 bytes long, so a million of
                        // them come to roughly 54 MB, four times the number of lines that the cap
                        // allows.
                        TAction million = TAction::Transfer({});
                        million.DataPattern = "-rw-r--r-- 1 owner group 1024 Jan 1 2020 file-%d\r\n";
                        million.DataCount = 1000000;
                        server.On(QStringLiteral("LIST"), million);
                    },
                    [](TFernviewRun& run) {
                        // Measured right before connecting, so that only growth caused by the
                        // listing counts. The limit below is in KiB: 400 * 1024 is 400 MiB.
                        const qint64 before = ResidentKiB();
                        run.Probe.Connect();
                        // The cap keeps the listing to some MB; a million entries in the list
                        // would take far more.
                        EXPECT_LT(ResidentKiB() - before, 400 * 1024) << "resident memory grew too much";
                    },
                    QStringLiteral("more than 250000 lines"),
                    3,
                    {},
                    [](TFernviewRun& run) { EXPECT_TRUE(run.Probe.Captions().isEmpty()); }});

    // Two different answers to LIST: the first fills the list, the second stops partway. The wait
    // ends through the read timeout of 2 seconds, and with Waits at 2 the row may take 9000 ms.
    rows.push_back({"StallDuringARefresh",
                    [](TScriptedFtpServer& server) {
                        server.On(QStringLiteral("LIST"),
                                  TAction::Transfer("-rw-r--r-- 1 o g 3 Jan 1 2020 first.txt\r\n"), 1);
                        TAction stall = TAction::Transfer(QByteArray(100000, 'x'));
                        // Ten of the 100000 bytes are sent and then nothing, so the transfer has
                        // begun when it stalls.
                        stall.DataStallAfter = 10;
                        server.On(QStringLiteral("LIST"), stall, 2);
                    },
                    [](TFernviewRun& run) {
                        run.Probe.Connect();
                        // Proves that the list was filled before the refresh; otherwise the empty
                        // list checked afterwards would mean nothing.
                        EXPECT_EQ(run.Probe.Captions(), QStringList{"first.txt"});
                        run.Probe.View->RefreshListing();
                    },
                    QStringLiteral("no data arrived"),
                    2,
                    {},
                    // The failed listing shows nothing rather than a mix of old and new.
                    [](TFernviewRun& run) { EXPECT_TRUE(run.Probe.Captions().isEmpty()); }});

    rows.push_back({"DropInTheMiddleOfADownload",
                    [](TScriptedFtpServer& server) {
                        server.On(QStringLiteral("LIST"),
                                  TAction::Transfer("-rw-r--r-- 1 o g 262144 Jan 1 2020 big.bin\r\n"));
                        // As long as the size in the listing, 262144 bytes, so what makes the
                        // download fail is the drop after 1000 bytes and not a mismatch of sizes.
                        // The row lists no files, so those first 1000 bytes must not remain in the
                        // target folder.
                        TAction drop = TAction::Transfer(QByteArray(262144, 'b'));
                        drop.DataDropAfter = 1000;
                        server.On(QStringLiteral("RETR"), drop);
                    },
                    [](TFernviewRun& run) {
                        run.Probe.Connect();
                        // The download command asks for a folder instead of calling
                        // OnGetLocalFile, so the target is handed over through the prompt.
                        run.Probe.Prompts->FolderAnswer = run.Target;
                        run.Probe.Prompts->YesNoAnswer = true;
                        run.Select(QStringLiteral("big.bin"));
                        run.Probe.View->DownloadSelection();
                    },
                    QStringLiteral("Failed to get /big.bin"),
                    1,
                    {},
                    [](TFernviewRun& run) { EXPECT_EQ(run.Probe.Captions(), QStringList{"big.bin"}); }});
    // Server texts that carry terminal escapes, a bell and bidirectional overrides reach the
    // log only made printable; the login reply is logged once.
    rows.push_back(
        {"ControlCharactersInGreetingAndLoginReply",
         [](TScriptedFtpServer& server) {
             // Contains a colour change, a bell and U+202E. The expected fragment spells each of
             // them out as visible characters.
             server.SetGreeting(TAction::Answer("220 Hello \x1b[31mred\x1b[0m\x07 \xe2\x80\xaetxt.exe\r\n"));
             // A reply in two lines: "230-" opens it and "230 " closes it. The first line tries to
             // set a terminal's title; the second holds U+202E and U+2066, given as UTF-8 bytes.
             server.On(
                 QStringLiteral("PASS"),
                 TAction::Answer("230-Welcome \x1b]0;title\x07\r\n230 In \xe2\x80\xae\xe2\x81\xa6 ok\r\n"));
         },
         [](TFernviewRun& run) { run.Probe.Connect(); },
         QStringLiteral("220 Hello \\x1b[31mred\\x1b[0m\\x07 \\u202etxt.exe"),
         1,
         {},
         [](TFernviewRun& run) {
             EXPECT_EQ(run.Probe.Lines().filter(QStringLiteral("Welcome")).size(), 1)
                 << run.Probe.Lines().join(u'\n').toStdString();
             EXPECT_TRUE(run.Probe.Lines().join(u'\n').contains(QStringLiteral("In \\u202e\\u2066 ok")));
         }});
    rows.push_back({"ControlCharactersInAnErrorReply",
                    [](TScriptedFtpServer& server) {
                        // Bytes is needed for the NUL before the full stop: a plain conversion
                        // would end there and lose the CRLF, leaving the client to wait for the
                        // end of the reply.
                        server.On(QStringLiteral("CWD"),
                                  TAction::Answer(Bytes("550 No\x1b[2J such \xe2\x80\xae folder\x00.\r\n")));
                    },
                    [](TFernviewRun& run) {
                        run.Probe.Connect();
                        run.Probe.View->ChangeDir(QStringLiteral("elsewhere"));
                    },
                    QStringLiteral("No\\x1b[2J such \\u202e folder\\x00."),
                    1,
                    {},
                    {}});
    rows.push_back({"ControlCharactersInAPwdAnswer",
                    [](TScriptedFtpServer& server) {
                        // The hostile text is the current folder's path itself, with an escape
                        // sequence and U+202E between the quotes. The connection is expected to
                        // fail with an error, which Act passes to the error handler instead of
                        // letting it end the test.
                        server.On(QStringLiteral("PWD"),
                                  TAction::Answer("257 \"/d\x1b[2Jir\xe2\x80\xae\" is current.\r\n"));
                    },
                    [](TFernviewRun& run) { RunReportingErrors([&run] { run.Probe.View->FtpConnect(); }); },
                    QString(),
                    1,
                    {},
                    [](TFernviewRun& run) {
                        // Has to be an ASSERT, since first() on an empty list is invalid. It
                        // leaves only this function; the snapshot and recovery checks of the test
                        // body still run.
                        ASSERT_EQ(run.Probe.UncaughtErrors.size(), 1);
                        EXPECT_TRUE(run.Probe.UncaughtErrors.first().contains(QStringLiteral("PWD")))
                            << run.Probe.UncaughtErrors.first().toStdString();
                    }});
    return rows;
}

// The Id becomes part of the test's name, as in WindowStaysUsable/HugeListingIsCapped. googletest
// requires such names to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Rows, FernviewHostileServer, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TFernviewRow>& info) { return info.param.Id; });

} // namespace
