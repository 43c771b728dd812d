// When txtTerm and the progress bar are painted: at once outside an operation; while one
// runs, at most five times a second when it waits, after a quarter of a second when it only
// sets them, and always before a message and at its end.
#include "PaintThrottle.h"

#include <gtest/gtest.h>

namespace kestavon::test {
namespace {

using Moment = PaintThrottle::Moment;

struct PaintThrottleTest : ::testing::Test {
    ManualClock clock;
    PaintThrottle throttle{clock};
};

TEST_F(PaintThrottleTest, OutsideAnOperationEveryChangeIsPaintedAtOnce) {
    for (const QString& line : {QStringLiteral("# 1> :10000000"), QStringLiteral("# 2> :00")}) {
        throttle.setTerm(line);
        const PaintThrottle::Display shown = throttle.take(Moment::Change, false);
        EXPECT_EQ(shown.term, line);
        EXPECT_FALSE(shown.progress);
    }
    throttle.setProgress(7);
    EXPECT_EQ(throttle.take(Moment::Waiting, false).progress, 7);
    EXPECT_TRUE(throttle.take(Moment::Now, false).empty()) << "nothing is painted twice";
}

TEST_F(PaintThrottleTest, WhileTheOperationWaitsTheLastLineIsPaintedFiveTimesASecond) {
    throttle.setTerm("# 1>");
    EXPECT_EQ(throttle.take(Moment::Change, true).term, "# 1>") << "the first line at once";

    // Lines sent within one frame: none is painted until the frame is over, then the last.
    throttle.setTerm("# 2>");
    throttle.setProgress(2);
    EXPECT_TRUE(throttle.take(Moment::Change, true).empty());
    clock.advance(0.1);
    throttle.setTerm("# 3>");
    throttle.setProgress(3);
    EXPECT_TRUE(throttle.take(Moment::Waiting, true).empty());
    clock.advance(0.09);
    EXPECT_TRUE(throttle.take(Moment::Waiting, true).empty());
    clock.advance(0.02);
    const PaintThrottle::Display shown = throttle.take(Moment::Waiting, true);
    EXPECT_EQ(shown.term, "# 3>");
    EXPECT_EQ(shown.progress, 3);

    // The paint starts the next frame.
    throttle.setTerm("# 4>");
    clock.advance(0.15);
    EXPECT_TRUE(throttle.take(Moment::Waiting, true).empty());
    clock.advance(0.06);
    EXPECT_EQ(throttle.take(Moment::Waiting, true).term, "# 4>");
}

TEST_F(PaintThrottleTest, AnOperationThatDoesNotWaitIsPaintedAfterAQuarterOfASecond) {
    throttle.setProgress(1);
    EXPECT_EQ(throttle.take(Moment::Change, true).progress, 1);
    clock.advance(0.2); // a frame, but the operation does not wait
    throttle.setProgress(2);
    EXPECT_TRUE(throttle.take(Moment::Change, true).empty());
    clock.advance(0.06);
    throttle.setProgress(3);
    const PaintThrottle::Display shown = throttle.take(Moment::Change, true);
    EXPECT_EQ(shown.progress, 3);
    EXPECT_FALSE(shown.term) << "the line was not set: it stays as it is painted";
}

TEST_F(PaintThrottleTest, BeforeAMessageAndAtTheEndWhatIsLeftIsPaintedAtOnce) {
    throttle.setTerm("# 1>");
    ASSERT_FALSE(throttle.take(Moment::Change, true).empty());
    throttle.setTerm("# 2>");
    throttle.setProgress(40);
    const PaintThrottle::Display beforeMessage = throttle.take(Moment::Now, true);
    EXPECT_EQ(beforeMessage.term, "# 2>");
    EXPECT_EQ(beforeMessage.progress, 40);

    // Nothing left: the end paints nothing and starts no frame.
    EXPECT_TRUE(throttle.take(Moment::Now, true).empty());
    clock.advance(0.2); // exactly one frame after the last paint
    EXPECT_TRUE(throttle.take(Moment::Now, true).empty());
    throttle.setTerm("Übertragene DDC Datensätze:  1");
    EXPECT_EQ(throttle.take(Moment::Waiting, true).term, "Übertragene DDC Datensätze:  1");
}

} // namespace
} // namespace kestavon::test
