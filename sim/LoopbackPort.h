// A serial port connected in memory to a BoardModel, on a ManualClock: the board's replies
// arrive when the clock reaches them, and a wait moves the clock instead of sleeping, so
// time-outs in tests are exact and instant. When the line has been quiet for idleSeconds
// after the last byte written (and the board has sent all it had), the board is told so
// once, at that exact moment, and what it sends then arrives like any other reply.
//
// Without a board the port only records what is written; a test answers through
// injectInput, or from the hooks, which also let it act at the moment a byte goes out or
// the program waits (as a user would click or close the window while an operation runs).
// A test of a bad line changes what the board sends on its way (onBoardOutput) and puts
// noise on the line at a time of its choosing (injectInputAt).
#pragma once

#include "BoardModel.h"
#include "Clock.h"
#include "SerialPort.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kestavon::sim {

class LoopbackPort : public SerialPort {
public:
    LoopbackPort(BoardModel& board, ManualClock& clock, int commPort = 1);
    // A port with no board behind it.
    explicit LoopbackPort(ManualClock& clock, int commPort = 1);

    // Throws KestavonError while the port is open.
    void setCommPort(int number) override;
    int commPort() const override { return number_; }
    void setSettings(const QString& settings) override;
    LineSettings settings() const override { return settings_; }
    // On an open port: drops the input, what the board sent until now too, and hands the
    // settings to the board; SettingsRefused (the port closed) for the refused baud rate.
    void applySettings(const QString& settings) override;
    bool isOpen() const override { return open_; }
    // Starts with an empty input and hands the settings to the board. Throws KestavonError
    // naming the COM port when the device is set missing.
    void open() override;
    // Drops the input and whatever the board sends while the port is closed.
    void close() override;
    int bytesWaiting() override;
    uint8_t readByte() override;
    // Passes the byte to the board and schedules what the board answers: no earlier than the
    // byte has crossed the line, one byte time (at the port's settings) after the byte
    // before it or after it was written.
    void writeByte(uint8_t byte) override;
    // Moves the clock on to the board's next output if it is due within `milliseconds`
    // (delivering it: true), else by `milliseconds` (false). The board's output includes
    // what it sends when the line goes quiet during the wait.
    bool waitForInput(int milliseconds) override;
    // The same over several in-memory ports on this clock: the clock moves on to the earliest
    // thing due on any of their lines. Ports of another kind, or on another clock, cannot
    // wait together with these.
    std::optional<bool> waitForInputTogether(const std::vector<SerialPort*>& ports,
                                             int milliseconds) override;

    // Quiet time after the last byte written before the board hears of it, seconds.
    static constexpr double idleSeconds = 0.25;

    // Test controls.
    void setDevicePresent(bool present) { present_ = present; }
    // open() throws KestavonError with `text` (none when empty).
    void setOpenError(const QString& text) { openError_ = text; }
    // open() throws SettingsRefused for this baud rate (0: every rate is taken).
    void setRefusedBaudRate(int32_t baudRate) { refusedBaudRate_ = baudRate; }
    // Every byte written, in order (a test may clear it).
    std::vector<uint8_t>& written() { return written_; }
    // Puts bytes into the input at once, as if they had arrived a moment ago.
    void injectInput(const std::vector<uint8_t>& bytes);
    // Noise on the line: the bytes arrive when the clock's elapsed() reaches `at`, whatever
    // the board sends meanwhile; they are lost while the port is closed. They are no output
    // of the board's: the line is quiet for the board without regard to them.
    void injectInputAt(double at, std::vector<uint8_t> bytes);
    // Takes back the noise not yet arrived.
    void cancelInjectedInput() { noise_.clear(); }
    // Sends bytes as a board answers: `delay` seconds after what was written so far has
    // crossed the line (and after what the board sent before).
    void answerAfterLine(const std::vector<uint8_t>& bytes, double delay = 0.0);
    // The settings of each successful open, in order.
    const std::vector<LineSettings>& opens() const { return opens_; }
    // "open 9600,e,8,1", "switch 115200,e,8,1" (new settings on the open port) and "close",
    // in order, and the clock's elapsed() at each.
    const QStringList& portLog() const { return portLog_; }
    const std::vector<double>& portLogTimes() const { return portLogTimes_; }
    void clearPortLog() {
        portLog_.clear();
        portLogTimes_.clear();
    }
    // Bytes in the input, not yet read.
    size_t inputWaiting() const { return input_.size(); }
    // When the last byte written has reached the board, on the clock's elapsed().
    double lineFree() const { return lineFree_; }

    // Called after each written byte with everything written so far.
    std::function<void(const std::vector<uint8_t>&)> onWrite;
    // Called at the start of each wait for input; what it injects ends the wait.
    std::function<void()> onWait;
    // Called with the chunks the board has just sent, before they are on their way: what
    // the chunks hold afterwards is what comes, in their order. A chunk taken out is lost,
    // one put in comes as well (a doubled answer), other bytes come corrupted, a longer
    // delay (from when the byte that caused it reached the board) makes it late.
    std::function<void(std::vector<OutputChunk>&)> onBoardOutput;
    // Board output not yet delivered into the input.
    size_t pendingChunks() const { return pending_.size(); }

private:
    struct Pending {
        std::vector<uint8_t> bytes;
        double due; // on clock.elapsed()
        bool followsRead;
    };

    // `from`: when the byte that caused the output has reached the board.
    void collectBoardOutput(double from);
    // Delivers the due chunks and noise in the order they are due; with `waiting` a
    // followsRead chunk comes in whatever the input holds.
    bool deliverDue(bool waiting);
    // Delivers the noise due no later than `until`.
    bool deliverNoise(double until);
    // Drops the board's output and the noise that are due: they came while the port was
    // closed, or before a switch of the settings.
    void dropDue();
    [[noreturn]] void throwRefused() const;
    // The moment the line counts as quiet, while the board has not heard of it yet.
    std::optional<double> idleAt() const;
    // Tells the board once the line has been quiet long enough and all output is out.
    bool catchUpIdle();
    // When the next thing on the line comes within a wait that ends at `end`: the board's
    // output, its hearing of the quiet line, or noise. None before `end`.
    std::optional<double> nextOnLine(double end) const;
    // The clock has been moved on to `at`: what was due then comes, however the sum rounds.
    void reached(double at);
    // The wait of waitForInput over `ports`, all on one clock.
    static bool waitTogether(const std::vector<LoopbackPort*>& ports, int milliseconds);

    void log(const QString& entry);

    BoardModel* board_; // none: the test answers
    ManualClock& clock_;
    int number_;
    LineSettings settings_;
    bool open_ = false;
    bool present_ = true;
    QString openError_;
    int32_t refusedBaudRate_ = 0;
    std::deque<uint8_t> input_;
    std::deque<Pending> pending_;
    std::deque<Pending> noise_; // by due time
    double lastDue_ = 0.0;
    std::optional<double> lastWrite_; // clock.elapsed() of the last byte written
    double lineFree_ = 0.0;           // when the last byte written reaches the board
    bool idleTold_ = false;           // the board has heard of the quiet since then
    std::vector<uint8_t> written_;
    std::vector<LineSettings> opens_;
    QStringList portLog_;
    std::vector<double> portLogTimes_;
};

} // namespace kestavon::sim
