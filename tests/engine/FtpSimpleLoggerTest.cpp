#include <QCoreApplication>
#include <QThread>
#include <memory>
#include <QObject>
#include <QPointer>
#include <gtest/gtest.h>

#include "engine/FtpSimpleLogger.h"

namespace {
struct TDelivered {
    QObject* Sender;
    TLogLevel Level;
    QString Message;
};

// A logger whose deliveries are recorded.
struct TRecordedLogger {
    explicit TRecordedLogger(QObject* owner) : Logger(new TLogger(owner)) {
        Logger->OnLog = [this](QObject* sender, TLogLevel level, const QString& message) {
            Delivered.push_back({sender, level, message});
        };
    }
    TLogger* Logger;
    std::vector<TDelivered> Delivered;
};

// A child of the owner that logs while being torn down; created before the logger, so it
// goes first and the logger is still there to be asked.
class TChildThatLogs : public QObject {
public:
    explicit TChildThatLogs(QObject* parent) : QObject(parent) {}
    ~TChildThatLogs() override {
        EXPECT_TRUE(Logger);
        if (Logger)
            Logger->Error(QStringLiteral("late line"));
    }
    QPointer<TLogger> Logger;
};
} // namespace

TEST(FtpSimpleLogger, NewLoggerIsNamedOwnedAndAtInfo) {
    QObject owner;
    auto* logger = new TLogger(&owner);
    EXPECT_EQ(logger->objectName(), QStringLiteral("Logger"));
    EXPECT_EQ(logger->parent(), &owner);
    EXPECT_EQ(logger->LogLevel(), logInfo);
}

TEST(FtpSimpleLogger, FiltersByLevelAndDeliversUnchangedWithOwnerAsSender) {
    struct TCase {
        TLogLevel Threshold;
        QStringList Expected;
    };
    const std::vector<TCase> cases{
        {logDebug, {"d", "i", "w", "e", "f"}},
        {logInfo, {"i", "w", "e", "f"}},
        {logWarn, {"w", "e", "f"}},
        {logError, {"e", "f"}},
        {logFatal, {"f"}},
    };
    for (const TCase& c : cases) {
        QObject owner;
        TRecordedLogger recorded(&owner);
        recorded.Logger->SetLogLevel(c.Threshold);
        recorded.Logger->Debug(QStringLiteral("d"));
        recorded.Logger->Info(QStringLiteral("i"));
        recorded.Logger->Warn(QStringLiteral("w"));
        recorded.Logger->Error(QStringLiteral("e"));
        recorded.Logger->Log(logFatal, QStringLiteral("f"));
        QStringList got;
        for (const TDelivered& d : recorded.Delivered) {
            got << d.Message;
            EXPECT_EQ(d.Sender, &owner);
        }
        EXPECT_EQ(got, c.Expected) << "threshold " << c.Threshold;
    }
}

TEST(FtpSimpleLogger, PassesLevelAndTextAsGiven) {
    QObject owner;
    TRecordedLogger recorded(&owner);
    recorded.Logger->Warn(QStringLiteral("  two\r\nlines  "));
    ASSERT_EQ(recorded.Delivered.size(), 1u);
    EXPECT_EQ(recorded.Delivered[0].Level, logWarn);
    EXPECT_EQ(recorded.Delivered[0].Message, QStringLiteral("  two\r\nlines  "));
}

TEST(FtpSimpleLogger, DropsEverythingWithoutOwnerOrHandler) {
    TRecordedLogger orphan(nullptr);
    orphan.Logger->Error(QStringLiteral("x"));
    EXPECT_TRUE(orphan.Delivered.empty());
    delete orphan.Logger;

    QObject owner;
    auto* silent = new TLogger(&owner);
    silent->Error(QStringLiteral("nobody listens")); // must not crash
    EXPECT_FALSE(silent->OnLog);
}

TEST(FtpSimpleLogger, DropsLinesWhileItsOwnerIsTornDown) {
    std::vector<TDelivered> delivered;
    {
        auto owner = std::make_unique<QObject>();
        auto* child = new TChildThatLogs(owner.get());
        auto* logger = new TLogger(owner.get());
        child->Logger = logger;
        logger->OnLog = [&](QObject*, TLogLevel, const QString& message) {
            delivered.push_back({nullptr, logInfo, message});
        };
        logger->Info(QStringLiteral("alive"));
    }
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].Message, QStringLiteral("alive"));
}

TEST(FtpSimpleLogger, OwnerCanAnnounceItsDestructionEarly) {
    QObject owner;
    TRecordedLogger recorded(&owner);
    recorded.Logger->OwnerDestroying();
    recorded.Logger->Error(QStringLiteral("from the owner's destructor"));
    EXPECT_TRUE(recorded.Delivered.empty());
}

TEST(FtpSimpleLogger, FollowsANewOwner) {
    QObject first;
    TRecordedLogger recorded(&first);
    {
        QObject second;
        recorded.Logger->setParent(&second);
        recorded.Logger->Info(QStringLiteral("to second"));
        ASSERT_EQ(recorded.Delivered.size(), 1u);
        EXPECT_EQ(recorded.Delivered[0].Sender, &second);
        recorded.Logger->setParent(&first);
    }
    recorded.Logger->Info(QStringLiteral("to first"));
    ASSERT_EQ(recorded.Delivered.size(), 2u);
    EXPECT_EQ(recorded.Delivered[1].Sender, &first);
}

// setParent sends no ParentChange to a plain QObject: the logger must still follow its owner,
// neither falling silent when the old owner goes nor talking through a new owner that is
// being torn down.
TEST(FtpSimpleLogger, FollowsAPlainOwnerMovedWithoutALineInBetween) {
    auto first = std::make_unique<QObject>();
    QObject second;
    TRecordedLogger recorded(first.get());
    recorded.Logger->setParent(&second);
    first.reset();
    recorded.Logger->Info(QStringLiteral("after the old owner went"));
    ASSERT_EQ(recorded.Delivered.size(), 1u);
    EXPECT_EQ(recorded.Delivered[0].Sender, &second);
}

TEST(FtpSimpleLogger, DropsLinesWhileANewPlainOwnerIsTornDown) {
    QObject first;
    TRecordedLogger recorded(&first);
    auto second = std::make_unique<QObject>();
    auto* child = new TChildThatLogs(second.get()); // deleted before the logger
    child->Logger = recorded.Logger;
    recorded.Logger->setParent(second.get());
    second.reset();
    EXPECT_TRUE(recorded.Delivered.empty());
}

// The one "translate, format, log" helper: placeholders filled, level kept, no logger no line.
TEST(FtpSimpleLogger, LogTextFormatsAndLogsAtTheLevel) {
    QObject owner;
    TRecordedLogger recorded(&owner);
    LogText(recorded.Logger, logWarn, TFernviewText::Id("Get %s"), {QStringLiteral("/a.txt")});
    LogText(recorded.Logger, logInfo, TFernviewText::Id("%1:s then %0:s"),
            {QStringLiteral("a"), QStringLiteral("b")});
    LogText(nullptr, logError, TFernviewText::Id("nowhere"));
    ASSERT_EQ(recorded.Delivered.size(), 2u);
    EXPECT_EQ(recorded.Delivered[0].Level, logWarn);
    EXPECT_EQ(recorded.Delivered[0].Message, QStringLiteral("Get /a.txt"));
    EXPECT_EQ(recorded.Delivered[1].Message, QStringLiteral("b then a"));
}

// Work on another thread logs through the logger of the GUI thread: each line reaches OnLog on
// the logger's thread, in the order logged, and none is handled on the worker's thread.
TEST(FtpSimpleLogger, LinesFromAnotherThreadArriveOnTheLoggersThreadInOrder) {
    QObject owner;
    TRecordedLogger recorded(&owner);
    std::vector<QThread*> deliveringThreads;
    const TLogEvent record = recorded.Logger->OnLog;
    recorded.Logger->OnLog = [&](QObject* sender, TLogLevel level, const QString& message) {
        deliveringThreads.push_back(QThread::currentThread());
        record(sender, level, message);
    };
    std::unique_ptr<QThread> worker(QThread::create([&recorded] {
        for (int i = 0; i < 50; ++i)
            recorded.Logger->Info(QString::number(i));
        recorded.Logger->Debug(QStringLiteral("below the level"));
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(recorded.Delivered.empty()); // nothing before the logger's thread takes them
    QCoreApplication::sendPostedEvents(recorded.Logger, QEvent::MetaCall);
    ASSERT_EQ(recorded.Delivered.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(recorded.Delivered[size_t(i)].Message, QString::number(i));
    for (QThread* thread : deliveringThreads)
        EXPECT_EQ(thread, QThread::currentThread());
}
