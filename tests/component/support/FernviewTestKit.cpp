#include "tests/component/support/FernviewTestKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <algorithm>
#include <gtest/gtest.h>

#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

bool TScriptedPrompts::AskYesNo(QWidget*, const QString& message) {
    Calls.append(QStringLiteral("yesno ") + message);
    return YesNoAnswer;
}

void TScriptedPrompts::ShowError(QWidget*, const QString& message) {
    Calls.append(QStringLiteral("error ") + message);
    Errors.append(message);
}

bool TScriptedPrompts::InputText(QWidget*, const QString& caption, const QString& prompt, QString& value) {
    Calls.append(QStringLiteral("text ") + caption + u'|' + prompt);
    if (!TextAnswer)
        return false;
    value = *TextAnswer;
    return true;
}

bool TScriptedPrompts::InputPassword(QWidget*, const QString& caption, const QString& prompt,
                                     QString& value) {
    Calls.append(QStringLiteral("password ") + caption + u'|' + prompt + u'|' + value);
    if (!PasswordAnswer)
        return false;
    value = *PasswordAnswer;
    return true;
}

QString TScriptedPrompts::SaveFileName(QWidget*, const QString&, const QString& fileName,
                                       const QString& filter) {
    Calls.append(QStringLiteral("save ") + fileName + u'|' + filter);
    return SaveAnswer;
}

TFernviewProbe::TFernviewProbe(const std::function<void(TMwFernview&)>& beforeLoaded)
    : Host(std::make_unique<QWidget>()), Prompts(std::make_shared<TScriptedPrompts>()) {
    FPreviousPrompts = SetPrompts(Prompts);
    FPreviousHandler =
        SetUncaughtErrorHandler([this](const QString& message) { UncaughtErrors.append(message); });
    View = new TMwFernview(Host.get());
    View->OnChange = [this](QObject* sender) {
        EXPECT_EQ(sender, View);
        Events.append(QStringLiteral("change"));
    };
    View->OnConnect = [this](QObject*) { Events.append(QStringLiteral("connect")); };
    View->OnDisconnect = [this](QObject*) { Events.append(QStringLiteral("disconnect")); };
    View->OnAfterChangeDir = [this](QObject*) { Events.append(QStringLiteral("afterchangedir")); };
    View->OnDownloadComplete = [this](QObject*) { Events.append(QStringLiteral("download")); };
    View->OnUploadComplete = [this](QObject*) { Events.append(QStringLiteral("upload")); };
    TLogger* logger = View->FtpLogger();
    const TLogEvent toPanel = logger->OnLog;
    logger->OnLog = [this, toPanel](QObject* sender, TLogLevel level, const QString& message) {
        Log.append({level, message});
        if (toPanel)
            toPanel(sender, level, message);
    };
    if (beforeLoaded)
        beforeLoaded(*View);
    View->Loaded();
}

TFernviewProbe::~TFernviewProbe() {
    Host.reset();
    SetUncaughtErrorHandler(FPreviousHandler);
    SetPrompts(FPreviousPrompts);
}

void TFernviewProbe::Target(const QString& host, quint16 port, const QString& user, const QString& password) {
    TFtpClient* ftp = View->Ftp();
    ftp->SetHost(host);
    ftp->SetPort(port);
    ftp->SetUsername(user);
    ftp->SetPassword(password);
    ftp->SetReadTimeout(10);
    ftp->SetConnectTimeout(10);
}

void TFernviewProbe::Target(const TFtpTestServer& server) {
    Target(server.Host(), server.Port(), server.Username(), server.Password());
}

void TFernviewProbe::Target(const TScriptedFtpServer& server) {
    Target(server.Host(), server.Port(), QStringLiteral("user"), QStringLiteral("secret"));
}

void TFernviewProbe::Connect() {
    ASSERT_TRUE(View->FtpConnect()) << Lines().join(u'\n').toStdString();
}

QStringList TFernviewProbe::Lines() const {
    QStringList lines;
    for (const auto& [level, message] : Log)
        lines.append(message);
    return lines;
}

QStringList TFernviewProbe::LinesAt(TLogLevel level) const {
    QStringList lines;
    for (const auto& [lineLevel, message] : Log)
        if (lineLevel == level)
            lines.append(message);
    return lines;
}

QStringList TFernviewProbe::PanelLines() const {
    return View->LogPanel()->LogMemo()->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

void TFernviewProbe::ClearLog() {
    Log.clear();
}

QStringList TFernviewProbe::Captions() const {
    QStringList captions;
    TFtpListView* list = View->ListView();
    for (int i = 0; i < list->ItemCount(); ++i)
        captions.append(list->ItemCaption(i));
    const bool parentFirst = !captions.isEmpty() && captions.first() == QStringLiteral("..");
    QStringList rest = captions.mid(parentFirst ? 1 : 0);
    std::sort(rest.begin(), rest.end());
    return parentFirst ? QStringList{captions.first()} + rest : rest;
}

QStringList WireCommands(const QStringList& commands) {
    static const QStringList setup{QStringLiteral("EPSV"), QStringLiteral("PASV"), QStringLiteral("EPRT"),
                                   QStringLiteral("PORT"), QStringLiteral("TYPE")};
    QStringList result;
    for (const QString& line : commands)
        if (!setup.contains(line.section(u' ', 0, 0).toUpper()))
            result << line;
    return result;
}

void WriteSizedFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(file.resize(size));
}
