#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "component/Fernview.h"
#include "platform/gui/ErrorHandler.h"
#include "platform/gui/PromptService.h"

class TFtpTestServer;
class TScriptedFtpServer;

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "{" << list.join(QStringLiteral(" | ")).toStdString() << "}";
}

// Answers the component's prompts from fields and records every one of them.
class TScriptedPrompts : public IPromptService {
public:
    bool YesNoAnswer = false;
    std::optional<QString> PasswordAnswer; // empty: the prompt is cancelled
    QString SaveAnswer;                    // empty: the dialog is cancelled
    QString FolderAnswer;                  // empty: the folder dialog is cancelled
    std::optional<QString> TextAnswer;     // empty: the text input is cancelled
    TTrustChoice TrustAnswer = tcDoNotTrust;

    // "yesno <msg>", "error <msg>", "password <caption>|<prompt>", "save <name>|<filter>",
    // "text <caption>|<prompt>", "folder <caption>", "trust <caption>|<msg>"
    QStringList Calls;
    QStringList Errors; // the texts of error boxes

    bool AskYesNo(QWidget*, const QString& message) override;
    void ShowError(QWidget*, const QString& message) override;
    bool InputText(QWidget*, const QString& caption, const QString& prompt, QString& value) override;
    bool InputPassword(QWidget*, const QString& caption, const QString& prompt, QString& value) override;
    QString SaveFileName(QWidget*, const QString& caption, const QString& fileName,
                         const QString& filter) override;
    TTrustChoice AskTrust(QWidget*, const QString& caption, const QString& message) override {
        Calls.append(QStringLiteral("trust ") + caption + u'|' + message);
        return TrustAnswer;
    }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString FolderName(QWidget*, const QString& caption, const QString&) override {
        Calls.append(QStringLiteral("folder ") + caption);
        return FolderAnswer;
    }
};

// A component created with a host as owner, the host's handlers attached before Loaded, the
// prompt service and the handler of uncaught errors replaced for its lifetime. It records
// every log line with its level, the events in order and the uncaught errors.
class TFernviewProbe {
public:
    // beforeLoaded runs between creation and Loaded (for handlers only Loaded passes on).
    explicit TFernviewProbe(const std::function<void(TMwFernview&)>& beforeLoaded = {});
    ~TFernviewProbe();

    // Points the client at a server with its user and password.
    void Target(const QString& host, quint16 port, const QString& user, const QString& password);
    void Target(const TFtpTestServer& server);
    void Target(const TScriptedFtpServer& server);
    // Connects and fails the test when that does not work.
    void Connect();

    // Log lines since the last ClearLog, and those at one level.
    QStringList Lines() const;
    QStringList LinesAt(TLogLevel level) const;
    // The lines that the log panel shows.
    QStringList PanelLines() const;
    void ClearLog();
    // The captions of the list: ".." first when the listing added it first, then the others
    // in code-unit order (the list keeps the server's order).
    QStringList Captions() const;

    std::unique_ptr<QWidget> Host;
    TMwFernview* View;
    std::shared_ptr<TScriptedPrompts> Prompts;
    // "change", "connect", "disconnect", "afterchangedir", "download", "upload"
    QStringList Events;
    QStringList UncaughtErrors; // texts that reached the handler of uncaught errors
    QList<QPair<TLogLevel, QString>> Log;

private:
    TPromptServicePtr FPreviousPrompts;
    TUncaughtErrorHandler FPreviousHandler;
};

// Commands of a server log without the data-connection set-up (EPSV, PASV, EPRT, PORT, TYPE).
QStringList WireCommands(const QStringList& commands);
// Writes a file of the given size (zeros, sparse where possible), creating its folders.
void WriteSizedFile(const QString& path, qint64 size);
