// The one reply deadline on a clock that the test moves by hand.
#include "BoardRig.h"
#include "KestavonError.h"
#include "LinkFields.h"

#include <QTime>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

using namespace kestavon;

namespace {
struct Deadline : testing::Test, test::LinkRig {};
} // namespace

TEST_F(Deadline, PassesOnlyWhenTheClockIsPastIt) {
    clock.set(10.0);
    link.Serialcomm_Timer_Start(3);
    EXPECT_FLOAT_EQ(link.TimerEnd, 13.0f);
    clock.advance(2.999);
    EXPECT_FALSE(link.Serialcomm_Timer_Timeout());
    clock.advance(0.001);
    EXPECT_FALSE(link.Serialcomm_Timer_Timeout());
    clock.advance(0.001);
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

TEST_F(Deadline, PassesAfterItsTimeoutWhateverTheTimeOfDayDoes) {
    // The wall clock is stepped (`set`) while the wait runs; only the seconds that really
    // went by (`advance`) count.
    struct Case {
        const char* name;
        double startsAt; // time of day
        int32_t timeout; // seconds
        double stepTo;   // the time of day is set to this a second after the start
    };
    const Case cases[] = {
        {"across midnight", 86399.0, 3, -1.0},
        {"clock set back an hour", 7200.0, 3, 3601.0},
        {"clock set back a little", 1000.0, 3, 999.5},
        {"clock set forward an hour", 7200.0, 3, 10801.0},
        {"13 hours across midnight", 80000.0, 13 * 3600, -1.0},
    };
    for (const Case& c : cases) {
        clock.set(c.startsAt);
        link.Serialcomm_Timer_Start(c.timeout);
        clock.advance(1.0);
        if (c.stepTo >= 0) {
            clock.set(c.stepTo);
        }
        EXPECT_FALSE(link.Serialcomm_Timer_Timeout()) << c.name;
        clock.advance(c.timeout - 1.0 - 0.01);
        EXPECT_FALSE(link.Serialcomm_Timer_Timeout()) << c.name;
        clock.advance(0.02);
        EXPECT_TRUE(link.Serialcomm_Timer_Timeout()) << c.name;
    }
}

TEST_F(Deadline, StartingFromTheFieldReadsItEachTime) {
    clock.set(100.0);
    panel.fields[Field::SerialComm_Timeout] = "5";
    link.Serialcomm_Timer_Start(timeoutField(link.panel()));
    EXPECT_FLOAT_EQ(link.TimerEnd, 105.0f);
    panel.fields[Field::SerialComm_Timeout] = "drei";
    EXPECT_THROW(link.Serialcomm_Timer_Start(timeoutField(link.panel())), KestavonError);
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
