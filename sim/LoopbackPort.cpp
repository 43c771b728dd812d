/*
 * Models the serial line with three queues: pending_ for board output and noise_ for injected
 * bytes, both ordered by due time, and input_ for what the program can read. writeByte() gives a
 * byte to the board at once and queues its output for a later time; deliverDue() moves what has
 * come due into input_. Reads and polls leave the clock alone; waitTogether() advances it from one
 * event to the next. lineFree_, lastWrite_ and idleTold_ decide when the board hears of a quiet
 * line.
 */
#include "LoopbackPort.h"

#include "KestavonError.h"

#include <algorithm>

namespace kestavon::sim {

namespace {
// Due times closer than this count as reached (the clock adds up doubles).
constexpr double dueTolerance = 1e-9;
} // namespace

LoopbackPort::LoopbackPort(BoardModel& board, ManualClock& clock, int commPort)
    : board_(&board), clock_(clock), number_(commPort) {}

LoopbackPort::LoopbackPort(ManualClock& clock, int commPort)
    : board_(nullptr), clock_(clock), number_(commPort) {}

void LoopbackPort::log(const QString& entry) {
    portLog_ << entry;
    portLogTimes_.push_back(clock_.elapsed());
}

void LoopbackPort::setCommPort(int number) {
    if (open_) {
        throw KestavonError(QStringLiteral("Die Schnittstelle COM%1 ist geöffnet; die Nummer "
                                           "lässt sich nur bei geschlossener Schnittstelle ändern.")
                                .arg(number_));
    }
    number_ = number;
}

void LoopbackPort::setSettings(const QString& settings) {
    // On an open port this does not reach the board; open() and applySettings() pass the settings
    // on.
    settings_ = LineSettings::parse(settings);
}

void LoopbackPort::open() {
    // Reopening an open port logs a close first, and if one of the checks below throws, the port
    // stays closed.
    close();
    if (!present_) {
        throw KestavonError(QStringLiteral("Die Schnittstelle COM%1 gibt es nicht.").arg(number_));
    }
    if (!openError_.isEmpty()) {
        throw KestavonError(openError_);
    }
    if (refusedBaudRate_ != 0 && settings_.baudRate == refusedBaudRate_) {
        throwRefused();
    }
    // Drops just what is due by now. Board output due later stays queued and arrives after the
    // opening.
    dropDue();
    input_.clear();
    open_ = true;
    opens_.push_back(settings_);
    log(QStringLiteral("open ") + settings_.toString());
    if (board_ != nullptr) {
        board_->setLineSettings(settings_);
    }
}

void LoopbackPort::applySettings(const QString& settings) {
    const LineSettings wanted = LineSettings::parse(settings);
    settings_ = wanted;
    if (!open_) {
        return;
    }
    if (refusedBaudRate_ != 0 && wanted.baudRate == refusedBaudRate_) {
        // settings_ already holds the refused settings, which is what the message shows.
        close();
        throwRefused();
    }
    dropDue();
    input_.clear();
    log(QStringLiteral("switch ") + settings_.toString());
    if (board_ != nullptr) {
        board_->setLineSettings(settings_);
    }
}

void LoopbackPort::throwRefused() const {
    throw SettingsRefused(
        QStringLiteral("Die Schnittstelle COM%1 nimmt die Einstellung \"%2\" nicht an.")
            .arg(number_)
            .arg(settings_.toString()));
}

void LoopbackPort::close() {
    if (!open_) {
        return;
    }
    open_ = false;
    input_.clear();
    log(QStringLiteral("close"));
}

void LoopbackPort::dropDue() {
    for (std::deque<Pending>* queue : {&pending_, &noise_}) {
        // Both queues are in order of due time, so the first entry still in the future ends the
        // search.
        while (!queue->empty() && queue->front().due <= clock_.elapsed() + dueTolerance) {
            queue->pop_front();
        }
    }
}

void LoopbackPort::collectBoardOutput(double from) {
    if (board_ == nullptr) {
        return;
    }
    std::vector<OutputChunk> chunks = board_->takeOutput();
    if (onBoardOutput && !chunks.empty()) {
        onBoardOutput(chunks);
    }
    // With from at 1.0 and delays of 0.5 and then 0.2, both chunks are due at 1.5, as the second
    // may not come before the first. lastDue_ carries this rule over to later calls.
    for (OutputChunk& chunk : chunks) {
        // The board sends in order: a chunk never overtakes the one before it.
        const double due = std::max(from + chunk.delay, lastDue_);
        lastDue_ = due;
        pending_.push_back({std::move(chunk.bytes), due, chunk.followsRead});
    }
}

bool LoopbackPort::deliverDue(bool waiting) {
    // While the port is closed, due bytes are lost instead of piling up for the next open().
    if (!open_) {
        dropDue();
        return false;
    }
    const double now = clock_.elapsed() + dueTolerance;
    bool delivered = false;
    while (!pending_.empty() && pending_.front().due <= now) {
        // Noise due before the chunk comes before it.
        delivered = deliverNoise(pending_.front().due) || delivered;
        // Bytes that follow a read wait for it, unless the program is waiting for more while
        // the input already holds some; they never come together with what they follow.
        if (pending_.front().followsRead && !input_.empty() && (!waiting || delivered)) {
            break;
        }
        input_.insert(input_.end(), pending_.front().bytes.begin(), pending_.front().bytes.end());
        pending_.pop_front();
        delivered = true;
    }
    // The call stands before the ||, so the noise is delivered even if a chunk already was.
    return deliverNoise(now) || delivered;
}

bool LoopbackPort::deliverNoise(double until) {
    bool delivered = false;
    while (!noise_.empty() && noise_.front().due <= until) {
        input_.insert(input_.end(), noise_.front().bytes.begin(), noise_.front().bytes.end());
        noise_.pop_front();
        delivered = true;
    }
    return delivered;
}

std::optional<double> LoopbackPort::idleAt() const {
    // Before the first byte is written there is no quiet spell to report. Afterwards there is one
    // report for each spell, until writeByte() resets idleTold_.
    if (board_ == nullptr || !lastWrite_ || idleTold_) {
        return std::nullopt;
    }
    // Quiet from when the last byte has reached the board.
    return lineFree_ + idleSeconds;
}

bool LoopbackPort::catchUpIdle() {
    const auto at = idleAt();
    // While output is still queued the board is not done sending, so the report waits until the
    // queue is empty.
    if (!at || !pending_.empty() || clock_.elapsed() + dueTolerance < *at) {
        return false;
    }
    // Set before the board's output is collected, so a hook that polls the port from there does
    // not report the same quiet spell twice.
    idleTold_ = true;
    board_->lineIdle();
    collectBoardOutput(clock_.elapsed());
    return true;
}

int LoopbackPort::bytesWaiting() {
    deliverDue(false);
    // What the board sends on hearing of the quiet may be due at once, and then it belongs in this
    // count.
    if (catchUpIdle()) {
        deliverDue(false);
    }
    return static_cast<int>(input_.size());
}

uint8_t LoopbackPort::readByte() {
    // Fetches more only when the input has run dry, so a chunk that follows a read comes in after
    // the bytes before it have been read.
    if (input_.empty()) {
        deliverDue(false);
    }
    if (!open_ || input_.empty()) {
        throw KestavonError(
            QStringLiteral("Von der Schnittstelle COM%1 ist kein Byte zu lesen.").arg(number_));
    }
    const uint8_t byte = input_.front();
    input_.pop_front();
    return byte;
}

void LoopbackPort::writeByte(uint8_t byte) {
    if (!open_) {
        throw KestavonError(
            QStringLiteral("Die Schnittstelle COM%1 ist nicht geöffnet.").arg(number_));
    }
    // A quiet spell that ended with this byte: the board hears of it first.
    deliverDue(false);
    // Has to run before the fields below change, as they start the quiet time over.
    catchUpIdle();
    written_.push_back(byte);
    lastWrite_ = clock_.elapsed();
    idleTold_ = false;
    // Bytes queue up on the wire: three written at the same clock time reach the board after one,
    // two and three byte times. After a pause the count starts from the present time instead.
    lineFree_ = std::max(lineFree_, clock_.elapsed()) + settings_.wireSeconds(1);
    if (board_ != nullptr) {
        // The board handles the byte now, although the clock has not reached lineFree_; its output
        // is what gets timed from there.
        board_->receive(byte);
        collectBoardOutput(lineFree_);
    }
    if (onWrite) {
        onWrite(written_);
    }
}

bool LoopbackPort::waitForInput(int milliseconds) {
    return waitTogether({this}, milliseconds);
}

std::optional<bool> LoopbackPort::waitForInputTogether(const std::vector<SerialPort*>& ports,
                                                       int milliseconds) {
    std::vector<LoopbackPort*> loopbacks;
    for (SerialPort* port : ports) {
        // One clock is advanced for all the ports, so it must be the same object; an empty result
        // tells the caller that no common wait took place.
        auto* loopback = dynamic_cast<LoopbackPort*>(port);
        if (loopback == nullptr || &loopback->clock_ != &clock_) {
            return std::nullopt;
        }
        loopbacks.push_back(loopback);
    }
    return waitTogether(loopbacks, milliseconds);
}

std::optional<double> LoopbackPort::nextOnLine(double end) const {
    // The board's next output within the wait, or the moment the line counts as quiet; noise
    // that comes before either.
    std::optional<double> next;
    if (!pending_.empty() && pending_.front().due <= end) {
        next = pending_.front().due;
    } else if (const auto at = idleAt(); at && pending_.empty() && *at < end) {
        next = *at;
    }
    // Noise counts on an open port alone, as a closed one loses it. Noise or quiet falling exactly
    // on `end` needs no stop of its own: the wait goes on to `end` and looks at the lines once
    // more there.
    if (open_ && !noise_.empty() && noise_.front().due < next.value_or(end)) {
        next = noise_.front().due;
    }
    return next;
}

void LoopbackPort::reached(double at) {
    // The clock adds up doubles; what it was moved to is due whatever the sum.
    for (std::deque<Pending>* queue : {&noise_, &pending_}) {
        // Pulls the due time back to the clock if the sum fell short of it; a due time already
        // reached stays as it is.
        if (!queue->empty() && queue->front().due <= at) {
            queue->front().due = std::min(queue->front().due, clock_.elapsed());
        }
    }
}

bool LoopbackPort::waitTogether(const std::vector<LoopbackPort*>& ports, int milliseconds) {
    ManualClock& clock = ports.front()->clock_;
    // A negative time counts as 0, and such a wait still delivers what is already due.
    const double end = clock.elapsed() + std::max(milliseconds, 0) / 1000.0;
    bool injected = false;
    for (LoopbackPort* port : ports) {
        // The input's growth shows whether the hook injected something. The hooks of all the ports
        // run before the wait ends, and the clock has not moved by then.
        const size_t before = port->input_.size();
        if (port->onWait) {
            port->onWait();
            injected = port->input_.size() > before || injected;
        }
    }
    if (injected) {
        return true;
    }
    for (;;) {
        bool delivered = false;
        for (LoopbackPort* port : ports) {
            // The call comes first, so that every port delivers even after another one has. The
            // same goes for catchUpIdle() below.
            delivered = port->deliverDue(true) || delivered;
        }
        if (delivered) {
            return true;
        }
        bool told = false;
        for (LoopbackPort* port : ports) {
            told = port->catchUpIdle() || told;
        }
        if (told) {
            continue; // what a board said to the quiet line may be due at once
        }
        const double now = clock.elapsed();
        // Tested after the deliveries and the quiet reports, so what is due exactly at the end
        // still counts as arrived in time.
        if (now + dueTolerance >= end) {
            return false;
        }
        // On to the next thing on any of the lines within the wait.
        double next = end;
        // The nearest event of all the ports wins: in a wait of 1 s from 0, with events at 0.3 and
        // 0.25, the clock moves to 0.25.
        for (const LoopbackPort* port : ports) {
            next = std::min(next, port->nextOnLine(end).value_or(end));
        }
        clock.advance(std::max(next - now, 0.0));
        for (LoopbackPort* port : ports) {
            port->reached(next);
        }
    }
}

void LoopbackPort::answerAfterLine(const std::vector<uint8_t>& bytes, double delay) {
    // With the line free at 2.0 and a delay of 0.1 the bytes are due at 2.1, or at 3.0 if the
    // clock already stands there. Updating lastDue_ keeps later board output behind them. They do
    // not pass through onBoardOutput.
    lastDue_ = std::max({lineFree_ + delay, lastDue_, clock_.elapsed()});
    pending_.push_back({bytes, lastDue_, false});
}

void LoopbackPort::injectInput(const std::vector<uint8_t>& bytes) {
    // Bypasses the queues and their due times. Bytes put in while the port is closed are gone
    // after open(), which clears the input.
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void LoopbackPort::injectInputAt(double at, std::vector<uint8_t> bytes) {
    // Keeps noise_ sorted, which the delivery loops rely on; bytes for the same moment stay in the
    // order they were injected.
    const auto later = std::upper_bound(noise_.begin(), noise_.end(), at,
                                        [](double t, const Pending& p) { return t < p.due; });
    noise_.insert(later, {std::move(bytes), at, false});
}

} // namespace kestavon::sim
