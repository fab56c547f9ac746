// TFtpSessionOpener: every connection of a session agrees on UTF-8 names the same way, the
// session's own connection, a transfer connection beside it and a reconnect of the session:
// both forms of the option where the server announces UTF8, UTF-8 kept on a refusal of
// both, nothing sent and UTF-8 off where it does not announce it.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <functional>

#include "engine/FtpSessionSettings.h"
#include "engine/FtpWorkerConnection.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {

// How the server takes the UTF-8 option.
enum TServerKind {
    skUsualFormOnly, // announces UTF8, refuses the dashed form, takes "OPTS UTF8 ON"
    skRefusesBoth,   // announces UTF8 and refuses both forms (UTF-8 is always on there)
    skNoUtf8,        // does not announce UTF8
};

struct TUser {
    const char* Id;
    // Opens one connection to the server through the user's path; returns its facade's answer.
    std::function<bool(TScriptedFtpServer&, TEngineSession&)> Open;
};

void Prepare(TScriptedFtpServer& server, TServerKind kind) {
    server.ClearRules();
    server.ResetCounts();
    server.ClearCommands();
    if (kind == skNoUtf8)
        server.SetFeatures({QStringLiteral("EPRT"), QStringLiteral("EPSV"), QStringLiteral("SIZE")});
    if (kind == skUsualFormOnly)
        server.On(QStringLiteral("OPTS"), TScriptedAction::Answer("501 Option not understood.\r\n"), 1);
    if (kind == skRefusesBoth)
        server.On(QStringLiteral("OPTS"), TScriptedAction::Answer("501 Option not understood.\r\n"));
}

QStringList OptsCommands(const TScriptedFtpServer& server) {
    return server.Commands().filter(QRegularExpression(QStringLiteral("^OPTS ")));
}

// The session's settings as a transfer connection gets them.
TFtpSessionSettings SettingsOf(TEngineSession& session) {
    return TFtpSessionSettings::Of(session.Ftp, session.Connection->GetUseUTF8());
}

const TUser Users[] = {
    {"session",
     [](TScriptedFtpServer& server, TEngineSession& session) {
         session.Connection->Disconnect();
         server.ClearCommands();
         server.ResetCounts();
         EXPECT_TRUE(session.Connection->Connect(QString()));
         return session.Connection->GetUseUTF8();
     }},
    {"transfer connection",
     [](TScriptedFtpServer& server, TEngineSession& session) {
         const TFtpSessionSettings settings = SettingsOf(session);
         server.ClearCommands();
         server.ResetCounts();
         const std::atomic<bool> stop{false};
         TFtpWorkerConnection worker(settings, QString(), stop);
         QString reason;
         EXPECT_EQ(worker.Open(reason), TFtpWorkerConnection::orOpen) << reason.toStdString();
         return worker.Connection().GetUseUTF8();
     }},
    {"reconnect of the session",
     [](TScriptedFtpServer& server, TEngineSession& session) {
         const TFtpSessionSettings settings = SettingsOf(session);
         session.Connection->Disconnect();
         server.ClearCommands();
         server.ResetCounts();
         QString reason;
         EXPECT_EQ(TFtpWorkerConnection::ReopenSession(*session.Connection, settings, QString(), reason),
                   TFtpReconnect::orOpen)
             << reason.toStdString();
         return session.Connection->GetUseUTF8();
     }},
};

} // namespace

TEST(FtpSessionOpener, EveryConnectionAgreesOnUtf8TheSameWay) {
    const struct TCase {
        const char* Id;
        TServerKind Kind;
        bool Utf8;
        QStringList Opts;
    } cases[] = {
        {"usual form only", skUsualFormOnly, true, {"OPTS UTF-8 ON", "OPTS UTF8 ON"}},
        {"refuses both", skRefusesBoth, true, {"OPTS UTF-8 ON", "OPTS UTF8 ON"}},
        {"no UTF8 in FEAT", skNoUtf8, false, {}},
    };
    for (const TCase& c : cases) {
        TScriptedFtpServer server;
        Prepare(server, c.Kind);
        TEngineSession session(server.Host(), server.Port(), QStringLiteral("user"),
                               QStringLiteral("secret"));
        session.Connect(); // the session's answer, which a transfer connection follows
        for (const TUser& user : Users) {
            Prepare(server, c.Kind);
            EXPECT_EQ(user.Open(server, session), c.Utf8) << c.Id << ", " << user.Id;
            EXPECT_EQ(OptsCommands(server), c.Opts) << c.Id << ", " << user.Id;
        }
    }
}

// A connection lost while the options are agreed is no refusal: the session's connect raises
// (its login went through), a transfer connection fails with the reason.
TEST(FtpSessionOpener, ALostConnectionWhileAgreeingIsNoRefusal) {
    TScriptedFtpServer server;
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("user"), QStringLiteral("secret"));
    session.Connect();
    const TFtpSessionSettings settings = SettingsOf(session);
    session.Connection->Disconnect();
    server.On(QStringLiteral("OPTS"), TScriptedAction::Drop());
    EXPECT_THROW((void)session.Connection->Connect(QString()), EFtpError);
    const std::atomic<bool> stop{false};
    TFtpWorkerConnection worker(settings, QString(), stop);
    QString reason;
    EXPECT_EQ(worker.Open(reason), TFtpWorkerConnection::orFailed);
    EXPECT_FALSE(reason.isEmpty());
}
