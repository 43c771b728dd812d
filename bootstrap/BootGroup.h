// The group of four bootstrap ports: slot k (1 to 4) is COM k, whatever the main port's
// number field says, and slot 1 is the main port itself. Each slot has its flag (taking part
// or not), the byte last received, and a state shown in the status field boot_status(k - 1).
// One object, owned by the window beside the command link; the routines of the download
// work on it and hold nothing between calls.
#pragma once

#include "BootstrapProtocol.h"
#include "CommLink.h"
#include "Outcome.h"
#include "Panel.h"
#include "SerialPort.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestavon {

// The port states a status field shows.
enum BootState : int16_t {
    bootIdle = 0,    // " - "   the port takes no part
    bootOpened = 1,  // " -- "  open, the answer to the zero byte awaited
    bootSilent = 2,  // " --- " open, but no board answered
    bootRunning = 3, // " RUN " loading
    bootFailed = 4,  // " ERR " dropped out, or the download was aborted
    bootDone = 5,    // " OK "  the board took the whole main file
};

class BootGroup {
public:
    static constexpr int slotCount = 4;
    // Makes one of the ports Bootcom2, BootCom3 and Bootcom4.
    using PortFactory = std::function<std::unique_ptr<SerialPort>()>;

    BootGroup(CommLink& link, const PortFactory& makePort);

    CommLink& link() { return link_; }
    Panel& panel() { return link_.panel(); }
    // Slot k's port: Serialcomm, Bootcom2, BootCom3, Bootcom4.
    SerialPort& port(int k);
    // Slot k's state as last set; empty before the first boot_SetStatus.
    std::optional<int16_t> state(int k) const { return state_.at(static_cast<size_t>(k)); }
    // The text slot k's status field shows, as boot_ShowStatus last set it.
    QString shownStatus(int k) const { return shown_.at(static_cast<size_t>(k)); }

    // The outcome of the download under way: every message the routines below show goes
    // into it. A download starts it afresh and takes it at its end.
    Outcome& outcome() { return outcome_; }
    // Shows `text` with ShowErrMsg and records it in the outcome.
    void show(const QString& text) { showMessage(panel(), outcome_, text); }

    // Opens `thisport` as COM `onport` at 56000,n,8,1; `active` is -1 when it is open then,
    // else 0. A missing or busy port just takes no part; one that refuses the rate is named
    // in a message as well.
    void boot_OpenPort(SerialPort& thisport, uint8_t onport, int16_t& active);
    void boot_ClosePort(SerialPort& thisport, int16_t& active);
    // Closes all four slots (also a port whose flag is already 0) and clears every flag.
    void boot_ClosePorts();
    // Discards what waits in the input of every active port.
    void boot_ClearBuffer();
    // The texts shown when a port answers another byte than expected (`wrongmsg`) or none
    // (`nomsg`); an empty text shows nothing, and an empty `wrongmsg` accepts any answer.
    void boot_SetErrMsg(const QString& wrongmsg, const QString& nomsg);
    // For each slot: `fromstate` -1 sets it to `settostate` whatever it is; otherwise a slot
    // whose flag is `foractive` and whose state is `fromstate` moves to `settostate`.
    void boot_SetStatus(int16_t settostate, int16_t fromstate, int16_t foractive);
    // Shows each slot's state in its field; a state outside 0 to 5 leaves the field as it is.
    void boot_ShowStatus();

    // Mode 1 sends `b` to every active port, mode 2 takes one byte from each (3: both). All
    // ports of a receive share one deadline of SerialComm_Timeout seconds, and are read in
    // slot order; a port without an answer by then, or with a wrong one while BootWrongMsg is
    // set, is closed and drops out. True when no port is active afterwards.
    // A board answers what it was sent only once all of it has crossed the line: a byte that
    // comes before is a left-over of an earlier answer (doubled, or noise). While a wrong
    // answer or a missing one is named (BootWrongMsg or BootNoMsg set), such a board drops
    // out with a message, since an answer may have been charged to the wrong byte or line;
    // before the first answer it is only dropped from the input.
    bool boot_Sendbyte(uint8_t b, uint8_t m);
    // After the last line: waits as long as `byteCount` bytes take on the line; a board that
    // still answers by the end of the wait drops out as above.
    void boot_CheckQuiet(int byteCount);

    // Indexed 1 to 4; index 0 is not used.
    std::array<int16_t, slotCount + 1> BootActive{};
    std::array<uint8_t, slotCount + 1> BootRxByte{};
    QString BootWrongMsg;
    QString BootNoMsg;

private:
    // Closes `thisport`; the main port through the link.
    void closePort(SerialPort& thisport);
    void drop(int k);
    bool noneActive() const;
    // Reads what comes on the active ports before `byteCount` bytes written from `sentAt`
    // on can have crossed the line, and drops the boards that sent any (see boot_Sendbyte).
    void takeEarly(double sentAt, int byteCount, CommLink::Then then);

    // The bytes written since the last receive, and when the first of them was.
    std::optional<double> sentAt_;
    int sentCount_ = 0;

    CommLink& link_;
    std::array<std::unique_ptr<SerialPort>, slotCount + 1> ownPorts_; // slots 2 to 4
    std::array<std::optional<int16_t>, slotCount + 1> state_{};
    std::array<QString, slotCount + 1> shown_{};
    Outcome outcome_;
};

// The text and colour a status field shows for `state` (0 to 5) in slot `k`:
// "COM 2 RUN " on light grey.
QString bootStatusText(int k, int16_t state);
Rgb bootStatusColour(int16_t state);

} // namespace kestavon
