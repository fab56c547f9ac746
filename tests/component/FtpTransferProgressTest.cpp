#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "component/FtpTransferProgress.h"

namespace {

struct TEvent {
    QObject* Sender;
    qint64 Position;
    qint64 Maximum;
};

// An indicator on a hand-driven clock that records its events and message processing.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        FIndicator->TickSource = [this] { return FTicks; };
        FIndicator->ProcessMessages = [this] { ++FProcessed; };
        FIndicator->SetOnProgress([this](QObject* sender, qint64 position, qint64 maximum) {
            FEvents.push_back({sender, position, maximum});
        });
    }

    std::shared_ptr<TProgressIndicator> FIndicator = std::make_shared<TProgressIndicator>();
    std::uint32_t FTicks = 5000;
    int FProcessed = 0;
    std::vector<TEvent> FEvents;
};

constexpr double Day = 86400.0;

} // namespace

TEST_F(ProgressTest, WorkedExample) {
    FIndicator->SetMaximum(4194304);
    FIndicator->Start();
    FTicks += 2000;
    const TTransferStatistics stats = FIndicator->GetStatistics(1048576);
    EXPECT_EQ(stats.Percent, 25);
    EXPECT_EQ(stats.SpeedKBs, 5126963); // 512.6963 KB/s
    EXPECT_DOUBLE_EQ(stats.RemainingTime, 6 / Day);
    EXPECT_TRUE(stats.PercentChanged);
    EXPECT_EQ(FIndicator->LastPercent(), 25);
    EXPECT_EQ(FProcessed, 1);
}

TEST_F(ProgressTest, PositionEventsOnlyOnChange) {
    FIndicator->SetMaximum(100);
    FIndicator->SetPosition(10);
    FIndicator->SetPosition(10);
    FIndicator->SetPosition(20);
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[0].Sender, FIndicator.get());
    EXPECT_EQ(FEvents[0].Position, 10);
    EXPECT_EQ(FEvents[0].Maximum, 100);
    EXPECT_EQ(FEvents[1].Position, 20);

    // SetMaximum, Reset and Start move the position to 0 silently.
    FIndicator->SetMaximum(50);
    EXPECT_EQ(FIndicator->Position(), 0);
    FIndicator->SetPosition(7);
    FIndicator->Start();
    EXPECT_EQ(FIndicator->Position(), 0);
    FIndicator->SetPosition(8);
    FIndicator->Reset();
    EXPECT_EQ(FIndicator->Position(), 0);
    EXPECT_EQ(FEvents.size(), 4u);
    EXPECT_EQ(FIndicator->GetMaximum(), 50);
}

TEST_F(ProgressTest, PercentagesRoundUpAndAreNotClamped) {
    FIndicator->SetMaximum(1000000);
    FIndicator->Start();
    FTicks += 10;
    EXPECT_EQ(FIndicator->GetStatistics(1).Percent, 1);

    FIndicator->SetMaximum(1000);
    FIndicator->Start();
    FTicks += 1000;
    const TTransferStatistics beyond = FIndicator->GetStatistics(3000);
    EXPECT_EQ(beyond.Percent, 300);
    // 3,001 B/s; -2,000 B still to go: ceil(-0.67) = 0 s
    EXPECT_EQ(beyond.RemainingTime, 0.0);
    FTicks += 1;
    // 9,991,001 B/s; -9,999,000 B: ceil(-1.0008) = -1 s
    const TTransferStatistics farBeyond = FIndicator->GetStatistics(10000000);
    EXPECT_EQ(farBeyond.Percent, 1000000);
    EXPECT_DOUBLE_EQ(farBeyond.RemainingTime, -1 / Day);
}

TEST_F(ProgressTest, SeveralGigabytesStayExact) {
    const qint64 maximum = 6LL * 1024 * 1024 * 1024 + 123; // 6 GiB and a little
    FIndicator->SetMaximum(maximum);
    FIndicator->Start();
    FTicks += 60000;
    const qint64 position = maximum / 2;
    const TTransferStatistics half = FIndicator->GetStatistics(position);
    EXPECT_EQ(half.Percent, 50); // 49.99999999 rounds up
    const qint64 bytesPerSecond = (position + 59999) / 60000 * 1000 + 1;
    EXPECT_EQ(half.SpeedKBs, (bytesPerSecond * 10000 + 512) / 1024);
    const qint64 remaining = (maximum - position + bytesPerSecond - 1) / bytesPerSecond;
    EXPECT_DOUBLE_EQ(half.RemainingTime, remaining / Day);

    FTicks += 60000;
    const TTransferStatistics done = FIndicator->GetStatistics(maximum);
    EXPECT_EQ(done.Percent, 100);
    EXPECT_EQ(done.RemainingTime, 0.0);
}

// A continued download starts at its resume point: the percentage counts the whole file, the
// speed and the remaining time only what moved in this run; Start forgets the point.
TEST_F(ProgressTest, AResumedTransferIsTimedFromItsResumePoint) {
    FIndicator->SetMaximum(4194304);
    FIndicator->Start();
    FIndicator->SetStartPosition(2097152);
    FTicks += 2000;
    const TTransferStatistics stats = FIndicator->GetStatistics(2097152 + 1048576);
    EXPECT_EQ(stats.Percent, 75);
    EXPECT_EQ(stats.SpeedKBs, 5126963); // 1 MiB in 2 s, as if it had started from zero
    EXPECT_DOUBLE_EQ(stats.RemainingTime, 2 / Day);

    FIndicator->Start();
    EXPECT_EQ(FIndicator->StartPosition(), 0);
}

TEST_F(ProgressTest, ElapsedTimeSurvivesTheTickWrap) {
    FTicks = 0xFFFFFF00u;
    FIndicator->SetMaximum(4194304);
    FIndicator->Start();
    FTicks += 2000; // wraps past 2^32
    EXPECT_LT(FTicks, 0xFFFFFF00u);
    const TTransferStatistics stats = FIndicator->GetStatistics(1048576);
    EXPECT_EQ(stats.Percent, 25);
    EXPECT_EQ(stats.SpeedKBs, 5126963);
}

TEST_F(ProgressTest, NothingComputedInTheStartMillisecondOrWithoutMaximum) {
    FIndicator->SetMaximum(1000);
    FIndicator->Start();
    FTicks += 5;
    EXPECT_TRUE(FIndicator->GetStatistics(500).PercentChanged);
    ASSERT_EQ(FIndicator->LastPercent(), 50);

    FIndicator->Start(); // keeps LastPercent
    EXPECT_EQ(FIndicator->LastPercent(), 50);
    TTransferStatistics same = FIndicator->GetStatistics(900);
    EXPECT_EQ(same.Percent, 0);
    EXPECT_EQ(same.SpeedKBs, 0);
    EXPECT_EQ(same.RemainingTime, 0.0);
    EXPECT_FALSE(same.PercentChanged);
    EXPECT_EQ(FIndicator->LastPercent(), 50);

    FIndicator->SetMaximum(0);
    FTicks += 100;
    FIndicator->SetPosition(300); // events still flow
    const TTransferStatistics none = FIndicator->GetStatistics(300);
    EXPECT_EQ(none.Percent, 0);
    EXPECT_FALSE(none.PercentChanged);
    EXPECT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FProcessed, 3); // every request processes pending messages
}

TEST_F(ProgressTest, PercentChangedOnlyForNewNonZeroPercent) {
    FIndicator->SetMaximum(1000);
    FIndicator->Start();
    FTicks += 1;
    EXPECT_FALSE(FIndicator->GetStatistics(0).PercentChanged); // 0 percent never counts
    EXPECT_EQ(FIndicator->LastPercent(), 0);
    EXPECT_TRUE(FIndicator->GetStatistics(10).PercentChanged);
    EXPECT_FALSE(FIndicator->GetStatistics(10).PercentChanged);
    EXPECT_TRUE(FIndicator->GetStatistics(11).PercentChanged); // 1.1% -> 2%
}
