// The real-server matrix: every real FTP server of tests/support/RealFtpServer over 1 and 4
// connections downloads, uploads and deletes one small tree whose names servers like to
// misread (spaces, UTF-8, brackets, glob characters, leading dashes) and which holds an empty
// folder, a link to a file and a link to a folder. It runs skerry-ftp itself: the same
// tree-transfer job as the window, its parallel count as a switch, its exit status as the
// verdict a person sees, and an engine fault that crashes or hangs shows as this one run's
// failure with its output instead of taking the test process down.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>
#include <unistd.h>

#include "tests/support/RealFtpServer.h"
#include "tests/support/TestFiles.h"

namespace {

// One entry of the test tree: a file (its size), a folder, or a link (its relative target).
struct TTreeEntry {
    const char* Path;
    char Kind; // 'f' file, 'd' folder, 'l' link
    int Size = 0;
    const char* Target = nullptr;
};

// "x" beside "[x]" lets a server that globs the LIST argument list the wrong thing; "dir"
// words beside "dir with space" do the same for one that splits it at spaces.
const TTreeEntry TreeEntries[] = {
    {"plain.txt", 'f', 3000},
    {"x", 'f', 700},
    {"with space.txt", 'f', 1200},
    {"dir with space", 'd'},
    {"dir with space/inner file.txt", 'f', 2100},
    {"dir with space/nested [x]", 'd'},
    {"dir with space/nested [x]/deep*star?.txt", 'f', 900},
    {"Grüße ünï", 'd'},
    {"Grüße ünï/café ☕.txt", 'f', 1500},
    {"-rf", 'd'},
    {"-rf/--x", 'f', 800},
    {"-rf/-l.txt", 'f', 600},
    {"[x]", 'd'},
    {"[x]/a.txt", 'f', 1100},
    {"glob*?", 'd'},
    {"glob*?/q?.txt", 'f', 500},
    {"empty", 'd'},
    {"docs", 'd'},
    {"docs/readme.txt", 'f', 2500},
    {"docs/sub", 'd'},
    {"docs/sub/note.txt", 'f', 400},
    {"link-to-file", 'l', 0, "plain.txt"},
    {"link-to-docs", 'l', 0, "docs"},
};

// Links out of the tree, for the delete: their targets must survive it.
const TTreeEntry OutsideEntries[] = {
    {"keep", 'd'},
    {"keep/kept.txt", 'f', 1300},
    {"keep/kept dir", 'd'},
    {"keep/kept dir/inner.txt", 'f', 700},
};
const TTreeEntry OutsideLinks[] = {
    {"out-file", 'l', 0, "../keep/kept.txt"},
    {"out-dir", 'l', 0, "../keep/kept dir"},
};

// Bytes that differ from file to file and from run to run of one path never.
QByteArray ContentFor(const QString& path, int size) {
    QByteArray bytes(size, '\0');
    quint32 state = qHash(path) | 1u;
    for (int i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xff);
    }
    return bytes;
}

// Names a server refuses to create, whatever the client does: proftpd answers MKD of a name
// holding "*" with "Invalid directory name".
bool ServerRefusesToCreate(const QString& server, const TTreeEntry& entry) {
    if (server != QStringLiteral("proftpd"))
        return false;
    QStringList folders = QString::fromUtf8(entry.Path).split(u'/');
    if (entry.Kind != 'd')
        folders.removeLast();
    for (const QString& folder : folders)
        if (folder.contains(u'*'))
            return true;
    return false;
}

// Servers whose listings show a link to a folder as a plain folder, with no other way to ask.
bool ShowsFolderLinksAsFolders(const QString& server) {
    return server == QStringLiteral("twisted");
}

// Servers on which no command removes a link to a folder: inetutils ftpd answers DELE and RMD
// of one with "Not a directory". (Twisted answers DELE with "is a directory" and RMD with "is
// not a directory" while the target is there, and removes the link by DELE once it is gone.)
bool CannotRemoveFolderLinks(const QString& server) {
    return server == QStringLiteral("inetutils-ftpd");
}

// The links to folders below a folder, as sorted relative paths.
QStringList FolderLinks(const QString& root) {
    QStringList links;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() && info.isDir())
            links << base.relativeFilePath(info.filePath());
    }
    links.sort();
    return links;
}

template <size_t N>
void Build(const QString& base, const TTreeEntry (&entries)[N], const QString& leaveOutFor = QString()) {
    for (const TTreeEntry& entry : entries) {
        if (!leaveOutFor.isEmpty() && ServerRefusesToCreate(leaveOutFor, entry))
            continue;
        const QString path = base + QLatin1Char('/') + QString::fromUtf8(entry.Path);
        if (entry.Kind == 'd') {
            ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
        } else if (entry.Kind == 'f') {
            WriteFile(path, ContentFor(QString::fromUtf8(entry.Path), entry.Size));
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_EQ(symlink(entry.Target, QFile::encodeName(path).constData()), 0)
                << path.toStdString() << ": " << std::strerror(errno);
        }
    }
}

QString LinkText(const QString& path) {
    char buffer[4096];
    const ssize_t length = readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What is on disk below a folder, links as links: relative path -> "<dir>", "-> target" or bytes.
QMap<QString, QByteArray> Picture(const QString& root) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        entries.insert(base.relativeFilePath(path), info.isSymLink() ? ("-> " + LinkText(path).toUtf8())
                                                    : info.isDir()   ? QByteArray("<dir>")
                                                                     : ReadFile(path));
    }
    return entries;
}

// Checks that a tree arrived whole, by the rule the matrix applies to every server: every
// regular file byte-identical at its path; every folder a real folder with all its entries; a
// link to a file a regular file with its target's bytes, or a link to the same place that
// resolves to an identical file; a link to a folder inside the tree a link to the same place,
// or absent with a line saying it was skipped, or (a server that shows it as a plain folder)
// a full identical copy; nothing else.
class TTreeCheck {
public:
    TTreeCheck(const QString& source, const QString& result, const QString& output)
        : FSource(source), FResult(result), FOutput(output) {}

    QStringList Problems() {
        if (!QFileInfo(FResult).isDir() || QFileInfo(FResult).isSymLink())
            return {QStringLiteral("the tree's folder %1 is missing").arg(FResult)};
        CheckFolder(QString());
        return FProblems;
    }

private:
    QString Source(const QString& relative) const { return FSource + QLatin1Char('/') + relative; }
    QString Result(const QString& relative) const { return FResult + QLatin1Char('/') + relative; }

    void Problem(const QString& text) { FProblems << text; }

    void CheckFolder(const QString& relative) {
        const QString prefix = relative.isEmpty() ? QString() : relative + QLatin1Char('/');
        const QStringList expected = Entries(Source(relative));
        for (const QString& name : expected)
            CheckEntry(prefix + name);
        for (const QString& name : Entries(Result(relative)))
            if (!expected.contains(name))
                Problem(QStringLiteral("\"%1\" is there but not in the source").arg(prefix + name));
    }

    void CheckEntry(const QString& relative) {
        const QFileInfo source(Source(relative));
        const QFileInfo result(Result(relative));
        if (source.isSymLink())
            source.isDir() ? CheckFolderLink(relative) : CheckFileLink(relative);
        else if (source.isDir())
            CheckRealFolder(relative, result);
        else
            CheckFile(relative, ReadFile(Source(relative)));
    }

    void CheckRealFolder(const QString& relative, const QFileInfo& result) {
        if (!result.exists() && !result.isSymLink())
            return Problem(QStringLiteral("folder \"%1\" is missing").arg(relative));
        if (result.isSymLink() || !result.isDir())
            return Problem(QStringLiteral("folder \"%1\" arrived as %2").arg(relative, Kind(result)));
        CheckFolder(relative);
    }

    void CheckFile(const QString& relative, const QByteArray& expected) {
        const QFileInfo result(Result(relative));
        if (!result.exists() && !result.isSymLink())
            return Problem(QStringLiteral("file \"%1\" is missing").arg(relative));
        if (result.isSymLink() || !result.isFile())
            return Problem(QStringLiteral("file \"%1\" arrived as %2").arg(relative, Kind(result)));
        const QByteArray bytes = ReadFile(Result(relative));
        if (bytes != expected)
            Problem(QStringLiteral("file \"%1\" differs: %2 bytes, %3 expected")
                        .arg(relative)
                        .arg(bytes.size())
                        .arg(expected.size()));
    }

    void CheckFileLink(const QString& relative) {
        const QFileInfo result(Result(relative));
        const QByteArray targetBytes = ReadFile(Source(relative));
        if (result.isSymLink()) {
            if (LinkText(Result(relative)) != LinkText(Source(relative)) ||
                ReadFile(Result(relative)) != targetBytes)
                Problem(QStringLiteral("link to a file \"%1\" arrived as a link to \"%2\", not to \"%3\"")
                            .arg(relative, LinkText(Result(relative)), LinkText(Source(relative))));
            return;
        }
        CheckFile(relative, targetBytes);
    }

    void CheckFolderLink(const QString& relative) {
        const QFileInfo result(Result(relative));
        const QString target = LinkText(Source(relative));
        if (result.isSymLink()) {
            if (LinkText(Result(relative)) != target || !result.isDir())
                Problem(QStringLiteral("link to a folder \"%1\" arrived as a link to \"%2\", not to \"%3\"")
                            .arg(relative, LinkText(Result(relative)), target));
            return;
        }
        if (!result.exists()) {
            if (!SaysSkipped(QFileInfo(relative).fileName()))
                Problem(QStringLiteral("link to a folder \"%1\" is absent and no line says it was skipped")
                            .arg(relative));
            return;
        }
        if (!result.isDir())
            return Problem(
                QStringLiteral("link to a folder \"%1\" arrived as %2").arg(relative, Kind(result)));
        const QMap<QString, QByteArray> copy = Picture(Result(relative));
        const QMap<QString, QByteArray> original = Picture(QFileInfo(Source(relative)).canonicalFilePath());
        if (copy.isEmpty() && !original.isEmpty())
            Problem(QStringLiteral("link to a folder \"%1\" arrived as an empty folder").arg(relative));
        else if (copy != original)
            Problem(QStringLiteral(
                        "link to a folder \"%1\" arrived as a folder that is not a full copy of \"%2\" "
                        "(holds %3, the target holds %4)")
                        .arg(relative, target, QStringList(copy.keys()).join(QStringLiteral(", ")),
                             QStringList(original.keys()).join(QStringLiteral(", "))));
    }

    // A line about skipping whose first quoted name is the link's (not a line that skips
    // another entry because of the link).
    bool SaysSkipped(const QString& name) const {
        static const QRegularExpression firstQuoted(QStringLiteral("\"([^\"]*)\""));
        for (const QString& line : FOutput.split(QLatin1Char('\n'))) {
            const QString quoted = firstQuoted.match(line).captured(1);
            if (line.contains(QStringLiteral("skip"), Qt::CaseInsensitive) &&
                (quoted == name || quoted.endsWith(QLatin1Char('/') + name)))
                return true;
        }
        return false;
    }

    static QString Kind(const QFileInfo& info) {
        if (info.isSymLink())
            return QStringLiteral("a link to \"%1\"").arg(LinkText(info.filePath()));
        return info.isDir() ? QStringLiteral("a folder") : QStringLiteral("a file");
    }

    QString FSource;
    QString FResult;
    QString FOutput;
    QStringList FProblems;
};

struct TRun {
    int Exit = -1;
    QString Output; // standard output and error, in the order written
};

QString ToolPath() {
    const QString dir = qEnvironmentVariable("SKERRY_BIN_DIR");
    return QDir(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir)
        .filePath(QStringLiteral("skerry-ftp"));
}

constexpr int ToolTimeoutMs = 90000;

TRun RunTool(const QStringList& arguments, const QString& password) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ToolPath(), arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << ToolPath().toStdString();
        return {};
    }
    process.write(password.toUtf8() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {
            -1,
            QStringLiteral("skerry-ftp did not end within %1 s and was killed\n").arg(ToolTimeoutMs / 1000) +
                QString::fromUtf8(process.readAll())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

using TMatrixCase = std::tuple<std::string, int>;

class RealServerMatrix : public ::testing::TestWithParam<TMatrixCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Local.IsValid());
        Server = std::make_unique<TRealFtpServer>(QString::fromStdString(std::get<0>(GetParam())));
    }

    int Connections() const { return std::get<1>(GetParam()); }

    // The server's path is absolute; an address's path is relative to the login folder unless
    // it starts with %2F (RFC 1738), which matters where the login is not chrooted.
    QString Url(const QString& relative) const {
        const QString absolute = Server->RemotePath(relative);
        return QStringLiteral("ftp://%1@%2:%3/").arg(Server->Username(), Server->Host()).arg(Server->Port()) +
               QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"))
                   .replace(0, 1, QStringLiteral("%2F"));
    }

    TRun Run(QStringList arguments) const {
        arguments.prepend(QString::number(Connections()));
        arguments = QStringList{QStringLiteral("--password-stdin"), QStringLiteral("--log-level"),
                                QStringLiteral("info"), QStringLiteral("--parallel")} +
                    arguments;
        return RunTool(arguments, Server->Password());
    }

    // The test tree on the server, given to the server's account so it may delete it.
    void BuildServerTree(bool withOutsideLinks) const {
        const QString tree = Server->Root() + QStringLiteral("/tree");
        Build(tree, TreeEntries);
        if (withOutsideLinks) {
            Build(Server->Root(), OutsideEntries);
            Build(tree, OutsideLinks);
            // Twisted lists a link to a folder as a plain folder and has no MLSD: no client can
            // tell it from a folder, and deleting "its" files deletes the target's. Its link to a
            // folder inside the tree stays, and so does the link to a file outside.
            if (ShowsFolderLinksAsFolders(Server->Name()))
                QFile::remove(tree + QStringLiteral("/out-dir"));
        }
        Server->HandOver();
    }

    // One failure message: what is wrong, what the command printed, what the server logged.
    // leftOver: what the server cannot let go of stands as the only rest, and the command must
    // say that it failed.
    void Report(const char* operation, const TRun& run, const QStringList& problems,
                bool leftOver = false) const {
        const bool whole = problems.isEmpty();
        if (whole && (run.Exit == 0) != leftOver)
            return;
        QString text = QStringLiteral("%1 from %2 over %3 connection(s): ")
                           .arg(QString::fromLatin1(operation), Server->Name())
                           .arg(Connections());
        if (whole && leftOver)
            text += QStringLiteral("the command reported success (exit 0) although the server kept what it "
                                   "cannot remove\n");
        else if (!whole && run.Exit == 0)
            text +=
                QStringLiteral("the command reported success (exit 0) although the result is not whole\n");
        else if (!whole)
            text += QStringLiteral("exit %1, the result is not whole\n").arg(run.Exit);
        else
            text += QStringLiteral("the result is whole, yet the command failed (exit %1)\n").arg(run.Exit);
        for (const QString& problem : problems)
            text += QStringLiteral("  - %1\n").arg(problem);
        text += QStringLiteral("--- skerry-ftp output\n") + LastLines(run.Output, 80);
        text += QStringLiteral("--- server log (last lines)\n") + LastLines(Server->Log(), 30);
        ADD_FAILURE() << text.toStdString();
    }

    static QString LastLines(const QString& text, int count) {
        QStringList lines = text.split(QLatin1Char('\n'));
        if (lines.size() > count)
            lines = QStringList{QStringLiteral("[... %1 lines before]").arg(lines.size() - count)} +
                    lines.mid(lines.size() - count);
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    TTempFolder Local;
    std::unique_ptr<TRealFtpServer> Server;
};

// (a) The whole tree, downloaded, equals the server's tree.
TEST_P(RealServerMatrix, DownloadsTheWholeTree) {
    BuildServerTree(false);
    const TRun run =
        Run({QStringLiteral("download"), Url(QStringLiteral("tree")), Local.Path(QStringLiteral("dl"))});
    Report("download", run,
           TTreeCheck(Server->Root() + QStringLiteral("/tree"), Local.Path(QStringLiteral("dl/tree")),
                      run.Output)
               .Problems());
}

// (b) A local tree of the same shape, uploaded, stands byte-identical on the server.
TEST_P(RealServerMatrix, UploadsTheWholeTree) {
    Build(Local.Path(QStringLiteral("tree")), TreeEntries, Server->Name());
    const TRun run = Run({QStringLiteral("upload"), Local.Path(QStringLiteral("tree")), Url(QString())});
    Report(
        "upload", run,
        TTreeCheck(Local.Path(QStringLiteral("tree")), Server->Root() + QStringLiteral("/tree"), run.Output)
            .Problems());
}

// (c) The remote tree, deleted, is gone whole; links go as links, their targets outside stay.
TEST_P(RealServerMatrix, DeletesTheWholeTree) {
    BuildServerTree(true);
    const QMap<QString, QByteArray> kept = Picture(Server->Root() + QStringLiteral("/keep"));
    const QString tree = Server->Root() + QStringLiteral("/tree");
    // Where no command removes a link to a folder, the best a delete can do is to leave just
    // those links (and the folders holding them) and to say that it failed.
    const QStringList undeletable =
        CannotRemoveFolderLinks(Server->Name()) ? FolderLinks(tree) : QStringList();
    const TRun run = Run({QStringLiteral("rm"), Url(QStringLiteral("tree"))});
    QStringList problems;
    if (QFileInfo(tree).exists() || QFileInfo(tree).isSymLink()) {
        const QStringList left = Picture(tree).keys();
        if (undeletable.isEmpty() || left != undeletable)
            problems << QStringLiteral("the tree's folder is still there, holding %1 entries: %2%3")
                            .arg(left.size())
                            .arg(left.join(QStringLiteral(", ")),
                                 undeletable.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" (only %1 cannot be removed on this server)")
                                           .arg(undeletable.join(QStringLiteral(", "))));
    } else if (!undeletable.isEmpty()) {
        problems << QStringLiteral("the tree's folder is gone, links to folders and all, which this server "
                                   "cannot do: was a link followed?");
    }
    const QMap<QString, QByteArray> after = Picture(Server->Root() + QStringLiteral("/keep"));
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        if (after.value(it.key()) != it.value())
            problems << QStringLiteral("\"keep/%1\", the target of a link in the tree, is %2")
                            .arg(it.key(), after.contains(it.key()) ? QStringLiteral("changed")
                                                                    : QStringLiteral("gone"));
    // Where a link to a folder looks like a folder, the walk collects the files below it twice
    // (as themselves and through the link): the second DELE of each fails, and the delete says
    // so although nothing is left.
    Report("delete", run, problems, !undeletable.isEmpty() || ShowsFolderLinksAsFolders(Server->Name()));
}

// (d) A file large enough for ranges, fetched with get, is byte-identical on every server:
// over several connections it comes in ranges (each stopped by ABOR, whatever the server
// answers to that), or the log says why it came over one.
TEST_P(RealServerMatrix, GetsALargeFileInRanges) {
    QByteArray content(33 * 1024 * 1024 + 4321, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 2654435761u) >> 13);
    WriteFile(Server->Root() + QStringLiteral("/large.bin"), content);
    Server->HandOver();
    const QString target = Local.Path(QStringLiteral("large.bin"));
    const TRun run = Run({QStringLiteral("get"), Url(QStringLiteral("large.bin")), target});
    QStringList problems;
    if (ReadFile(target) != content)
        problems << QStringLiteral("the copy differs from the server's file");
    if (Connections() > 1 && !run.Output.contains(QStringLiteral("ranges over up to")) &&
        !run.Output.contains(QStringLiteral("comes over one connection")))
        problems << QStringLiteral("neither ranges nor a line that says why not");
    if (QFileInfo::exists(target + QStringLiteral(".skerry-part")))
        problems << QStringLiteral("the partial copy was left behind");
    Report("get", run, problems);
}

std::vector<std::string> ServerNames() {
    std::vector<std::string> names;
    for (const QString& name : RealFtpServerNames())
        names.push_back(name.toStdString());
    return names;
}

std::string CaseName(const ::testing::TestParamInfo<TMatrixCase>& info) {
    std::string name = std::get<0>(info.param) + "_" + std::to_string(std::get<1>(info.param));
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerMatrix,
                         ::testing::Combine(::testing::ValuesIn(ServerNames()), ::testing::Values(1, 4)),
                         CaseName);

} // namespace
