// The local time of day, in seconds since midnight, and a steady count of seconds for
// measuring how long a wait has lasted, behind an interface so the reply deadline can be
// tested on a clock that tests move by hand.
#pragma once

namespace kestavon {

constexpr double secondsPerDay = 86400.0;

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since midnight with fraction, 0 <= t < 86400; starts again at 0 at midnight.
    virtual float secondsSinceMidnight() = 0;
    // Seconds from some fixed point, never going back and never jumping with the time of
    // day (summer time, a time-sync step, midnight): what a deadline is measured on.
    virtual double steadySeconds() = 0;
};

class SystemClock : public Clock {
public:
    float secondsSinceMidnight() override;
    double steadySeconds() override;

private:
    bool offsetKnown_ = false;
    long long offsetMs_ = 0;        // local time minus UTC
    long long offsetCheckedMs_ = 0; // UTC when it was last asked
};

// A clock that only moves when told to.
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 36000.0) : now(start) {}
    float secondsSinceMidnight() override { return static_cast<float>(now); }
    double steadySeconds() override { return total; }
    // Seconds the clock has been moved on since it was made; never wraps.
    double elapsed() const { return total; }
    // Sets the time of day without moving `elapsed` (a step of the wall clock).
    void set(double t);
    // Moves on by `dt` >= 0 seconds, wrapping at midnight.
    void advance(double dt);

private:
    double now;
    double total = 0.0;
};

} // namespace kestavon
