// The command link to the addressed board: the main port Serialcomm, the one reply
// deadline, and the command/reply buffers of the last exchange. One object, owned by the
// main window; the operations take it and hold nothing between calls.
#pragma once

#include "Clock.h"
#include "CommandFrame.h"
#include "Outcome.h"
#include "Panel.h"
#include "SerialPort.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestavon {

class CommLink {
public:
    // Longest single block on the device while waiting, so the window is repainted in time.
    static constexpr int maxWaitSliceMs = 40;

    CommLink(Panel& panel, Clock& clock, std::unique_ptr<SerialPort> serialcomm);

    Panel& panel() { return panel_; }
    SerialPort& Serialcomm() { return *serialcomm_; }

    // Opens the main port as COM `port` with `settings` ("9600,e,8,1"): the command link,
    // the update and the DVI/LVDS download use settings of their own. A port open already on
    // that number stays open and takes the settings in place (its input emptied, as an open
    // empties it), so no other program can take it meanwhile; one on another number is
    // closed first. Failures throw KestavonError; the port is closed then.
    // (LinkFields.h gives the number in SerialComm_Port.)
    void openMainPort(int port, const QString& settings);
    // Closes the main port; a closed one stays closed. Every close of the main port, by an
    // operation or the bootstrap group, goes through here.
    void closeMainPort();

    // The reply deadline: passes exactly time2timeout seconds after it was started, measured
    // on the clock's steady seconds, whatever the time of day does meanwhile (midnight, a
    // step back or forward of the wall clock).
    void Serialcomm_Timer_Start(int32_t time2timeout);
    bool Serialcomm_Timer_Timeout();

    // Waits while fewer than `count` bytes wait on `port` and the deadline has not passed.
    // Blocks on the device; the window stays painted meanwhile. Returns whether `count`
    // bytes are waiting.
    bool waitForBytes(SerialPort& port, int count);
    // Waits until the deadline has passed, on the main port (which may be closed).
    void waitForDeadline();

    // Steady seconds now: taken just before a record's first byte is written, it is where
    // the record's time on the line begins.
    double steadyNow() { return clock_.steadySeconds(); }
    // A board answers a record only once it has received the whole of it: whatever comes in
    // on `ports` before the `byteCount` bytes written from `sentAt` on can have crossed the
    // line (their wire time at the port's settings) is no answer to them, but a left-over of
    // an earlier exchange (a doubled answer, a stray byte). Waits until that time is over,
    // reading such bytes as they come, and returns them per port; what comes after it stays
    // in the input. A port pointer may be null (a slot that takes no part).
    // With an answer due (`Then::AwaitAnswer`, the reply deadline started), a wait that
    // began before the time was over goes on past it, until a byte comes or a slice of the
    // reply wait is over: the answer then ends the one wait and is left for the caller, and
    // a record costs one wake-up, not two. After a transfer's last record nothing is due
    // (`Then::Return`): the wait ends with the time.
    enum class Then { Return, AwaitAnswer };
    std::vector<std::vector<uint8_t>> takeEarlyBytes(const std::vector<SerialPort*>& ports,
                                                     double sentAt, int byteCount, Then then);
    std::vector<uint8_t> takeEarlyBytes(SerialPort& port, double sentAt, int byteCount, Then then);

    // One command exchange on the open main port. Returns true exactly when RxDStatus is
    // 0x000F afterwards. A device number outside 0 to 255 throws before any byte is written.
    // The deadline is started once the request is out, with the Panel's SerialComm_Timeout
    // as it reads then (timeoutField): a text that is no number throws after the request.
    bool SendTxDBuffer(int32_t ZEKONo, int32_t cmdItem, int32_t Value);

    // The device number and reply status of the last exchange.
    Reply lastReply() const {
        return Reply{TxDBuffer[static_cast<size_t>(frame::posDevice)], RxDStatus};
    }

    // State of the last exchange. TimerEnd is the deadline as a time of day, for display
    // only: the deadline itself is kept on the steady clock.
    float TimerEnd = 0.0f;
    std::array<int16_t, frameLength> TxDBuffer{};
    std::array<int16_t, frameLength> RxDBuffer{};
    int16_t RxDStatus = 0;
    int32_t RxDValue = 0;

private:
    void SetTxDItemBuf(int32_t ZEKONo, int32_t cmdItem, int32_t Value);
    void GetRxDBuffer();
    // Seconds left until the deadline passes (negative once it has).
    double secondsLeft();
    // One wait on `port`, at most until the deadline and short enough to repaint in time.
    void waitSlice(SerialPort& port);

    Panel& panel_;
    Clock& clock_;
    std::unique_ptr<SerialPort> serialcomm_;
    double deadlineStart_ = 0.0; // steady seconds at the last deadline start
    int32_t deadlineLength_ = 0; // its time2timeout
};

// Runs an operation's `body(Outcome&)` and returns its outcome, timed on the link's clock.
template <typename Body> Outcome runOperation(CommLink& link, Body body) {
    Outcome outcome;
    OutcomeTimer timer(outcome, link.steadyNow());
    body(outcome);
    timer.finish(link.steadyNow());
    return outcome;
}

// The command-link settings text for the parity check box state.
QString commandLinkSettings(int parityNoneState);

} // namespace kestavon
