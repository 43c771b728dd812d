#include "Clock.h"

#include <QDateTime>
#include <chrono>
#include <cmath>

namespace kestavon {

namespace {
constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 offsetRecheckMs = 60'000;
} // namespace

float SystemClock::secondsSinceMidnight() {
    // The local time costs a look at the time-zone file on every call, and a transfer asks
    // for it with every line (each starts a reply deadline): a share of a line's CPU worth
    // sparing (bench_update prints both readings' cost). The offset from UTC changes only
    // with daylight saving time, so it is asked again once a minute.
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    if (!offsetKnown_ || utcMs - offsetCheckedMs_ >= offsetRecheckMs || utcMs < offsetCheckedMs_) {
        offsetMs_ = QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc() * qint64{1000};
        offsetCheckedMs_ = utcMs;
        offsetKnown_ = true;
    }
    const qint64 localMs = ((utcMs + offsetMs_) % msPerDay + msPerDay) % msPerDay;
    return static_cast<float>(static_cast<double>(localMs) / 1000.0);
}

double SystemClock::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ManualClock::set(double t) {
    now = std::fmod(t, secondsPerDay);
}

void ManualClock::advance(double dt) {
    total += dt;
    now = std::fmod(now + dt, secondsPerDay);
}

} // namespace kestavon
