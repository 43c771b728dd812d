/*
 * Collects display changes between paints: take() either hands over what was set and clears it, or
 * returns nothing and keeps it for a later call.
 */
#include "PaintThrottle.h"

#include <utility>

namespace kestavon {

namespace {

double intervalOf(PaintThrottle::Moment moment) {
    switch (moment) {
    case PaintThrottle::Moment::Change:
        return PaintThrottle::staleSeconds;
    case PaintThrottle::Moment::Waiting:
        return PaintThrottle::frameSeconds;
    case PaintThrottle::Moment::Now:
        break;
    }
    return 0.0;
}

} // namespace

PaintThrottle::Display PaintThrottle::take(Moment moment, bool operationRunning) {
    if (pending_.empty()) {
        return {};
    }
    const double now = clock_.steadySeconds();
    // The first paint has no earlier one to wait for; Moment::Now has interval 0 and passes too.
    if (operationRunning && paintedAt_ && now - *paintedAt_ < intervalOf(moment)) {
        return {};
    }
    paintedAt_ = now;
    return std::exchange(pending_, {});
}

} // namespace kestavon
