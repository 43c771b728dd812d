// The one reply deadline on a clock that the test moves by hand.
#include "CommLink.h"
#include "KestavonError.h"
#include "RecordingPanel.h"

#include <QTime>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

using namespace kestavon;

namespace {
struct Deadline : testing::Test {
    test::RecordingPanel panel;
    ManualClock clock;
    CommLink link{panel, clock, nullptr};
};
} // namespace

TEST_F(Deadline, PassesOnlyWhenTheClockIsPastIt) {
    clock.set(10.0);
    link.Serialcomm_Timer_Start(3);
    EXPECT_FLOAT_EQ(link.TimerEnd, 13.0f);
    clock.set(12.999);
    EXPECT_FALSE(link.Serialcomm_Timer_Timeout());
    clock.set(13.0);
    EXPECT_FALSE(link.Serialcomm_Timer_Timeout());
    clock.set(13.001);
    EXPECT_TRUE(link.Serialcomm_Timer_Timeout());
}

TEST_F(Deadline, ZeroPassesAtTheNextStepAndNegativeAtOnce) {
    clock.set(500.0);
    link.Serialcomm_Timer_Start(0);
    EXPECT_FALSE(link.Serialcomm_Timer_Timeout());
    clock.advance(0.01);
    EXPECT_TRUE(link.Serialcomm_Timer_Timeout());

    link.Serialcomm_Timer_Start(-1);
    EXPECT_TRUE(link.Serialcomm_Timer_Timeout());
}

TEST_F(Deadline, AWaitAcrossMidnightStillEndsAfterItsTimeout) {
    clock.set(86399.0);
    link.Serialcomm_Timer_Start(3);
    clock.advance(1.5); // 0.5 s after midnight
    EXPECT_FALSE(link.Serialcomm_Timer_Timeout());
    clock.advance(1.4);
    EXPECT_FALSE(link.Serialcomm_Timer_Timeout());
    clock.advance(0.2);
    EXPECT_TRUE(link.Serialcomm_Timer_Timeout());
}

TEST_F(Deadline, ASmallStepBackOfTheClockDoesNotEndTheWait) {
    clock.set(1000.0);
    link.Serialcomm_Timer_Start(3);
    clock.set(999.5);
    EXPECT_FALSE(link.Serialcomm_Timer_Timeout());
}

TEST_F(Deadline, StartingFromTheFieldReadsItEachTime) {
    clock.set(100.0);
    panel.fields[Field::SerialComm_Timeout] = "5";
    link.startReplyDeadline();
    EXPECT_FLOAT_EQ(link.TimerEnd, 105.0f);
    panel.fields[Field::SerialComm_Timeout] = "drei";
    EXPECT_THROW(link.startReplyDeadline(), KestavonError);
}

TEST(SystemClockTest, ReadsTheLocalTimeOfDay) {
    // Under several time zones, east and west of UTC, against Qt's own local time.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
        qputenv("TZ", zone);
        tzset();
        SystemClock clock;
        const double expected = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
        const double read = clock.secondsSinceMidnight();
        // The two readings are taken a moment apart, and midnight may fall between them.
        const double apart =
            std::min(std::abs(read - expected), secondsPerDay - std::abs(read - expected));
        EXPECT_LT(apart, 2.0) << zone;
    }
    qunsetenv("TZ");
    tzset();
}
