// The shared display (txtTerm and the progress bar) as the operation last set it, and when
// it is painted. An operation may set it as often as it likes: a firmware update at 115200
// baud sends some 500 lines a second, and painting each between two lines would hold up the
// transfer. So while an operation runs, the display is painted when the operation waits for
// the board (its bytes are on the line then), at most five times a second; what is left is
// painted before a message and when the operation ends. Outside an operation every change
// is painted at once.
#pragma once

#include "Clock.h"

#include <QString>
#include <optional>

namespace kestavon {

class PaintThrottle {
public:
    // When the window asks whether to paint.
    enum class Moment {
        Change,  // the operation has just set the display
        Waiting, // the operation waits for the board
        Now,     // a message is about to be shown, or the operation has ended
    };

    // While the operation waits: five times a second. A line's text at 115200 baud is on
    // screen for 2 ms, too short to read however often it is painted, and each paint of
    // txtTerm and the bar takes CPU from the update (bench_update prints how much, in lines
    // of the update; their frames come from FrameCacheStyle's pictures).
    static constexpr double frameSeconds = 0.2;
    // An operation that does not wait: a change is painted once the display is this old.
    static constexpr double staleSeconds = 0.25;

    // `clock` must outlive the throttle; its steady seconds measure the frames.
    explicit PaintThrottle(Clock& clock) : clock_(clock) {}

    void setTerm(const QString& text) { pending_.term = text; }
    void setProgress(int value) { pending_.progress = value; }

    // What is to be painted: each part the operation set since the last paint.
    struct Display {
        std::optional<QString> term;
        std::optional<int> progress;
        bool empty() const { return !term && !progress; }
    };

    // What to paint at `moment`, taken out of the throttle; empty when nothing was set, or
    // when an operation runs and the display was painted too short a time before. A paint
    // starts the next frame.
    Display take(Moment moment, bool operationRunning);

private:
    Clock& clock_;
    Display pending_;
    std::optional<double> paintedAt_; // on the clock's steady seconds
};

} // namespace kestavon
