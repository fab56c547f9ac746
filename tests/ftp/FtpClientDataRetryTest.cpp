// A data connection that the server will not set up for now (pure-ftpd under load answers
// "425 Unable to identify the local data socket: Address already in use") is asked for again,
// as a failed connect of our own is: a 4xx reply to EPSV or PASV, or 425 to the transfer
// command before any data moved. At most twice more, each try noted for the caller's log;
// a final refusal is not asked again, and a persistent one fails with the server's words.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ftp/FtpClient.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"

namespace {

using TAction = TScriptedAction;

const QByteArray Content = QByteArray("data of a.bin\n").repeated(50);
const QByteArray Busy = "425 Unable to identify the local data socket: Address already in use\r\n";

struct TRetryCase {
    const char* Id;
    const char* Command; // the command the server refuses
    QByteArray Reply;    // its refusal
    int Refusals;        // 1: the first time only; 0: every time
    bool EpsvRefused;    // EPSV is refused for good first (500), so PASV carries the session
    bool Fetched;        // the download ends whole
    int Tries;           // times the refused command arrives
    int Notices;         // retry lines for the log
};

class FtpClientDataRetry : public testing::TestWithParam<TRetryCase> {};

TEST_P(FtpClientDataRetry, AsksAgainForADataConnectionTheServerRefusedForNow) {
    const TRetryCase& c = GetParam();
    TScriptedFtpServer server;
    if (c.EpsvRefused)
        server.On(QStringLiteral("EPSV"), TAction::Answer("500 EPSV not understood\r\n"));
    server.On(QString::fromLatin1(c.Command), TAction::Answer(c.Reply), c.Refusals);
    server.On(QStringLiteral("RETR"), TAction::Transfer(Content));

    TFtpClient client;
    client.SetHost(server.Host());
    client.SetPort(server.Port());
    client.SetUsername(QStringLiteral("tester"));
    client.SetPassword(QStringLiteral("pw"));
    client.SetReadTimeout(5);
    client.SetTransferType(ftBinary);
    ASSERT_NO_THROW(client.Connect());
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("a.bin"));

    QString error;
    try {
        client.Get(QStringLiteral("a.bin"), target);
    } catch (const EFtpReplyError& refused) {
        error = refused.Message();
        EXPECT_EQ(refused.Code(), c.Reply.left(3).toInt()) << c.Id;
    }
    EXPECT_EQ(error.isEmpty(), c.Fetched) << c.Id << ": " << error.toStdString();
    if (c.Fetched)
        EXPECT_EQ(ReadFile(target), Content) << c.Id;
    else // the server's own words
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.Reply.mid(4).trimmed()))) << error.toStdString();
    const QStringList commands = server.Commands();
    EXPECT_EQ(
        commands.filter(QRegularExpression(QStringLiteral("^%1\\b").arg(QString::fromLatin1(c.Command))))
            .size(),
        c.Tries)
        << c.Id << ": " << commands.join(u',').toStdString();
    const QStringList notices = client.TakeNotices();
    EXPECT_EQ(notices.size(), c.Notices) << c.Id << ": " << notices.join(u'\n').toStdString();
    for (qsizetype i = 0; i < notices.size(); ++i)
        EXPECT_TRUE(
            notices.at(i).endsWith(QStringLiteral("trying again for RETR a.bin (%1 of 2)").arg(i + 1)))
            << notices.at(i).toStdString();
    // The session stays in step.
    EXPECT_EQ(client.SendCmd(QStringLiteral("NOOP"), {200}), 200) << c.Id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpClientDataRetry,
    testing::Values(TRetryCase{"epsv_busy_once", "EPSV", Busy, 1, false, true, 2, 1},
                    TRetryCase{"epsv_other_4xx_once", "EPSV", "450 Try later\r\n", 1, false, true, 2, 1},
                    TRetryCase{"pasv_busy_once", "PASV", Busy, 1, true, true, 2, 1},
                    TRetryCase{"retr_busy_once", "RETR", Busy, 1, false, true, 2, 1},
                    TRetryCase{"epsv_busy_always", "EPSV", Busy, 0, false, false, 3, 2},
                    TRetryCase{"retr_busy_always", "RETR", Busy, 0, false, false, 3, 2},
                    // A final refusal, or a transfer command's other 4xx, is the answer.
                    TRetryCase{"retr_not_found", "RETR", "550 No such file\r\n", 1, false, false, 1, 0},
                    TRetryCase{"retr_local_error", "RETR", "451 Local error\r\n", 1, false, false, 1, 0}),
    [](const testing::TestParamInfo<TRetryCase>& info) { return std::string(info.param.Id); });

} // namespace

namespace {

// EPSV sent ahead: with PassiveAhead on, EPSV for the next transfer goes out once a
// download's data has ended, and the next download takes its port instead of asking again; a
// refused EPSV sent ahead costs nothing but a fresh EPSV; off (the default), nothing goes out
// ahead.
struct TAheadCase {
    const char* Id;
    bool Ahead;
    int RefusedEpsv;      // which EPSV (1, 2, ...) the server refuses with 425; 0: none
    QStringList Commands; // from the first TYPE on: two downloads and a NOOP
    int Notices;
};

class FtpClientPassiveAhead : public testing::TestWithParam<TAheadCase> {};

TEST_P(FtpClientPassiveAhead, TheNextTransferTakesThePortAskedForAhead) {
    const TAheadCase& c = GetParam();
    TScriptedFtpServer server;
    if (c.RefusedEpsv > 0)
        server.On(QStringLiteral("EPSV"), TAction::Answer(Busy), c.RefusedEpsv);
    server.On(QStringLiteral("RETR"), TAction::Transfer(Content));
    TFtpClient client;
    client.SetHost(server.Host());
    client.SetPort(server.Port());
    client.SetUsername(QStringLiteral("tester"));
    client.SetPassword(QStringLiteral("pw"));
    client.SetReadTimeout(5);
    client.SetTransferType(ftBinary);
    client.SetPassiveAhead(c.Ahead);
    ASSERT_NO_THROW(client.Connect());
    QTemporaryDir local;
    ASSERT_NO_THROW(client.Get(QStringLiteral("a.bin"), local.filePath(QStringLiteral("a.bin"))));
    ASSERT_NO_THROW(client.Get(QStringLiteral("b.bin"), local.filePath(QStringLiteral("b.bin"))));
    EXPECT_EQ(client.SendCmd(QStringLiteral("NOOP"), {200}), 200) << c.Id << ": the session is out of step";
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("a.bin"))), Content) << c.Id;
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("b.bin"))), Content) << c.Id;
    const QStringList commands = server.Commands(); // answered in order: NOOP's answer came last
    EXPECT_EQ(commands.mid(commands.indexOf(QStringLiteral("TYPE I"))), c.Commands) << c.Id;
    EXPECT_EQ(client.TakeNotices().size(), c.Notices) << c.Id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpClientPassiveAhead,
    testing::Values(
        TAheadCase{"off", false, 0, {"TYPE I", "EPSV", "RETR a.bin", "EPSV", "RETR b.bin", "NOOP"}, 0},
        // The EPSV after a.bin's data was answered with b.bin's port; b.bin's data sends the next.
        TAheadCase{"on", true, 0, {"TYPE I", "EPSV", "RETR a.bin", "EPSV", "RETR b.bin", "EPSV", "NOOP"}, 0},
        // The EPSV sent ahead was refused: b.bin asks again, as any transfer would.
        TAheadCase{"on_ahead_refused",
                   true,
                   2,
                   {"TYPE I", "EPSV", "RETR a.bin", "EPSV", "EPSV", "RETR b.bin", "EPSV", "NOOP"},
                   0}),
    [](const testing::TestParamInfo<TAheadCase>& info) { return std::string(info.param.Id); });

} // namespace
