// The desktop entry and the application icon: the entry passes desktop-file-validate, and
// installing the build folder places the program, the entry and the icon in every size
// where desktops look for them; the window shows the same icon.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/ApplicationIcon.h"
#include "app/MainFrm.h"

namespace {

const QString SourceEntry = QStringLiteral(SKERRY_SOURCE_DIR "/app/data/skerry.desktop");

struct TRun {
    int ExitCode = -1;
    QString Output; // stdout and stderr together
};

TRun RunProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForFinished(120000))
        return {-1, QStringLiteral("%1 did not finish: %2").arg(program, process.errorString())};
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// Any message of the validator (error, warning or hint) fails.
void ExpectValidEntry(const QString& path) {
    const TRun run = RunProgram(QStringLiteral("desktop-file-validate"), {path});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(run.Output.trimmed(), QString()) << path.toStdString();
}

QString EntryValue(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("<unreadable>");
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return QStringLiteral("<missing>");
}

TEST(DesktopEntryTest, EntryIsValid) {
    ExpectValidEntry(SourceEntry);
    EXPECT_EQ(EntryValue(SourceEntry, QStringLiteral("Exec")), QStringLiteral("skerry"));
    EXPECT_EQ(EntryValue(SourceEntry, QStringLiteral("Icon")), QStringLiteral("skerry"));
}

TEST(DesktopEntryTest, InstallPlacesProgramEntryAndIcons) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const TRun install = RunProgram(QStringLiteral(SKERRY_CMAKE_COMMAND),
                                    {QStringLiteral("--install"), QStringLiteral(SKERRY_BUILD_DIR),
                                     QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(install.ExitCode, 0) << install.Output.toStdString();

    const QDir root(prefix.path());
    const QFileInfo program(root.filePath(QStringLiteral("bin/skerry")));
    EXPECT_TRUE(program.isFile() && program.isExecutable()) << program.filePath().toStdString();

    const QString entry = root.filePath(QStringLiteral("share/applications/skerry.desktop"));
    ASSERT_TRUE(QFile::exists(entry));
    ExpectValidEntry(entry);

    for (int size : ApplicationIconSizes()) {
        const QString path =
            root.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/skerry.png").arg(size));
        const QImage image(path);
        EXPECT_EQ(image.size(), QSize(size, size)) << path.toStdString();
    }
    QFile svg(root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/skerry.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
}

TEST(DesktopEntryTest, WindowShowsTheIcon) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        TMainForm form;
        const QIcon icon = form.windowIcon();
        for (int size : ApplicationIconSizes()) {
            EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
            const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
            EXPECT_EQ(image.size(), QSize(size, size));
            EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 200) << "drawn, not empty: " << size;
        }
    }
    QDir::setCurrent(previous);
}

} // namespace
