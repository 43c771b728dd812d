/*
 * Gives the time of day in seconds, read from the system or moved by hand.
 */
#include "Clock.h"

#include <QTime>
#include <cmath>

namespace kestavon {

float SystemClock::secondsSinceMidnight() {
    return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

void ManualClock::set(double t) {
    now = std::fmod(t, secondsPerDay);
}

// From 86399, a step of 2 leaves now at 1, while total grows by 2.
void ManualClock::advance(double dt) {
    total += dt;
    now = std::fmod(now + dt, secondsPerDay);
}

} // namespace kestavon
