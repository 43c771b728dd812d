/*
 * Drives up to four boards in lock-step over serial lines; a flag per slot (-1 takes part, 0 does
 * not) decides which ports a step touches. A download opens the ports, clears their input and then
 * talks through boot_Sendbyte, which notes when and how much was written so that takeEarly can
 * tell a premature answer from a real one. A failing board is closed and loses its flag, but its
 * state changes only when boot_SetStatus turns flags into states and boot_ShowStatus paints them.
 */
#include "BootGroup.h"

#include "KestavonError.h"
#include "LinkFields.h"
#include "NumberText.h"

#include <algorithm>
#include <vector>

namespace kestavon {

namespace {

struct StateLook {
    const char* text;
    Rgb colour;
};

const Rgb lightGrey{192, 192, 192};

constexpr int stateCount = 6;
// Indexed by the state value itself, so the order has to follow BootState: bootRunning is 3 and
// finds " RUN " as the fourth entry.
const StateLook stateLooks[stateCount] = {
    {" - ", lightGrey},   {" -- ", lightGrey},    {" --- ", {255, 192, 0}},
    {" RUN ", lightGrey}, {" ERR ", {255, 0, 0}}, {" OK ", {0, 255, 0}},
};

// The two modes are bits, so mode 3 passes both tests in boot_Sendbyte and sends before it
// receives.
constexpr uint8_t modeSend = 1;
constexpr uint8_t modeReceive = 2;

bool knownState(int16_t state) {
    return state >= 0 && state < stateCount;
}

} // namespace

// Precondition: `state` is 0 to 5, since the table is indexed without a check; boot_ShowStatus
// asks knownState first.
QString bootStatusText(int k, int16_t state) {
    return QStringLiteral("COM %1%2").arg(k).arg(QLatin1String(stateLooks[state].text));
}

Rgb bootStatusColour(int16_t state) {
    return stateLooks[state].colour;
}

BootGroup::BootGroup(CommLink& link, const PortFactory& makePort) : link_(link) {
    // Element 1 stays null because port(1) hands out the link's port instead; elements 2 to 4 are
    // owned here.
    for (int k = 2; k <= slotCount; ++k) {
        ownPorts_[static_cast<size_t>(k)] = makePort();
    }
}

SerialPort& BootGroup::port(int k) {
    if (k == 1) {
        return link_.Serialcomm();
    }
    return *ownPorts_.at(static_cast<size_t>(k));
}

void BootGroup::boot_OpenPort(SerialPort& thisport, uint8_t onport, int16_t& active) {
    try {
        if (thisport.isOpen() && thisport.commPort() == onport) {
            // Left open by the last download: it stays the program's, at the loader's line.
            thisport.applySettings(QString::fromLatin1(boot::lineSettings));
        } else {
            closePort(thisport);
            thisport.setCommPort(onport);
            // No standard rate: the serial layer sets it as a custom one (on Linux through
            // the kernel's termios2, which pseudo-terminals take as well).
            thisport.setSettings(QString::fromLatin1(boot::lineSettings));
            thisport.open();
        }
        active = thisport.isOpen() ? -1 : 0;
    } catch (const SettingsRefused& e) {
        // The port is there but cannot run the bootstrap's rate: the user has to know why the
        // board on it is not loaded.
        closePort(thisport);
        active = 0;
        show(e.description());
    } catch (const KestavonError&) {
        // A missing or busy port simply takes no part; its field says so.
        closePort(thisport);
        active = 0;
    }
}

void BootGroup::boot_ClosePort(SerialPort& thisport, int16_t& active) {
    closePort(thisport);
    active = 0;
}

void BootGroup::closePort(SerialPort& thisport) {
    // Slot 1 is the main port: it is closed as every operation closes it.
    if (&thisport == &link_.Serialcomm()) {
        link_.closeMainPort();
    } else {
        thisport.close();
    }
}

void BootGroup::boot_ClosePorts() {
    for (int k = 1; k <= slotCount; ++k) {
        boot_ClosePort(port(k), BootActive[static_cast<size_t>(k)]);
    }
}

void BootGroup::boot_ClearBuffer() {
    // Without this reset, bytes sent before the clearing would count towards the early check of
    // the next receive.
    sentAt_.reset();
    sentCount_ = 0;
    for (int k = 1; k <= slotCount; ++k) {
        if (BootActive[static_cast<size_t>(k)] == -1) {
            discardWaiting(port(k));
        }
    }
}

void BootGroup::boot_SetErrMsg(const QString& wrongmsg, const QString& nomsg) {
    BootWrongMsg = wrongmsg;
    BootNoMsg = nomsg;
}

void BootGroup::boot_SetStatus(int16_t settostate, int16_t fromstate, int16_t foractive) {
    for (int k = 1; k <= slotCount; ++k) {
        std::optional<int16_t>& state = state_[static_cast<size_t>(k)];
        if (fromstate == -1) {
            state = settostate;
        }
        // An empty state equals no number, so nothing moves before a first call with -1. With
        // (bootFailed, bootRunning, 0) a dropped slot at " RUN " becomes " ERR ", while one at "
        // --- " stays.
        if (BootActive[static_cast<size_t>(k)] == foractive && state == fromstate) {
            state = settostate;
        }
    }
}

void BootGroup::boot_ShowStatus() {
    for (int k = 1; k <= slotCount; ++k) {
        const std::optional<int16_t> state = state_[static_cast<size_t>(k)];
        if (state && knownState(*state)) {
            shown_[static_cast<size_t>(k)] = bootStatusText(k, *state);
            panel().setBootStatus(k - 1, shown_[static_cast<size_t>(k)], bootStatusColour(*state));
        } else {
            panel().repaintBootStatus(k - 1);
        }
    }
}

// Leaves the state alone: the cleared flag lets the next boot_SetStatus with `foractive` 0 find
// the slot.
void BootGroup::drop(int k) {
    closePort(port(k));
    BootActive[static_cast<size_t>(k)] = 0;
}

bool BootGroup::noneActive() const {
    for (int k = 1; k <= slotCount; ++k) {
        if (BootActive[static_cast<size_t>(k)] != 0) {
            return false;
        }
    }
    return true;
}

void BootGroup::takeEarly(double sentAt, int byteCount, CommLink::Then then) {
    std::vector<SerialPort*> ports(slotCount + 1, nullptr);
    for (int k = 1; k <= slotCount; ++k) {
        if (BootActive[static_cast<size_t>(k)] == -1) {
            ports[static_cast<size_t>(k)] = &port(k);
        }
    }
    const auto early = link_.takeEarlyBytes(ports, sentAt, byteCount, then);
    for (int k = 1; k <= slotCount; ++k) {
        // With both texts empty the early bytes are already read and simply forgotten, and the
        // board stays in.
        if (early[static_cast<size_t>(k)].empty() ||
            (BootWrongMsg.isEmpty() && BootNoMsg.isEmpty())) {
            continue;
        }
        show(!BootWrongMsg.isEmpty()
                 ? BootWrongMsg
                 : QStringLiteral("Die Platine an COM %1 hat zu früh oder doppelt geantwortet; "
                                  "eine Antwort lässt sich keiner Zeile sicher zuordnen. Sie "
                                  "wird nicht weiter geladen.")
                       .arg(k));
        drop(k);
    }
}

void BootGroup::boot_CheckQuiet(int byteCount) {
    // At least one byte's time is waited, even when no line was sent and `byteCount` is 0.
    takeEarly(link_.steadyNow(), std::max(byteCount, 1), CommLink::Then::Return);
}

bool BootGroup::boot_Sendbyte(uint8_t b, uint8_t m) {
    if ((m & modeSend) != 0) {
        // Only the first byte after a receive sets the time, so a run of mode 1 calls is measured
        // as one block: the 32 primary bytes and the first secondary byte give a count of 33.
        if (!sentAt_) {
            sentAt_ = link_.steadyNow();
        }
        for (int k = 1; k <= slotCount; ++k) {
            if (BootActive[static_cast<size_t>(k)] == -1) {
                port(k).writeByte(b);
            }
        }
        ++sentCount_;
    }
    if ((m & modeReceive) != 0) {
        link_.Serialcomm_Timer_Start(timeoutField(panel()));
        // A receive with nothing sent since the last one skips the early check, as when the start
        // byte is awaited after the last echo.
        if (sentAt_) {
            const double sentAt = *sentAt_;
            const int count = sentCount_;
            sentAt_.reset();
            sentCount_ = 0;
            takeEarly(sentAt, count, CommLink::Then::AwaitAnswer);
        }
        // What was written leaves on every line before the first wait (asking for input
        // sends it), so all boards work on it at once and one wait covers them all.
        for (int k = 1; k <= slotCount; ++k) {
            if (BootActive[static_cast<size_t>(k)] == -1) {
                port(k).bytesWaiting();
            }
        }
        for (int k = 1; k <= slotCount; ++k) {
            const auto slot = static_cast<size_t>(k);
            if (BootActive[slot] != -1) {
                continue;
            }
            SerialPort& p = port(k);
            if (link_.waitForBytes(p, 1)) {
                BootRxByte[slot] = p.readByte();
                // Compares with the `b` passed in, which suits echoes; for other answers the
                // caller leaves BootWrongMsg empty and judges BootRxByte itself.
                if (BootRxByte[slot] != b && !BootWrongMsg.isEmpty()) {
                    show(BootWrongMsg);
                    drop(k);
                }
            } else {
                if (!BootNoMsg.isEmpty()) {
                    show(BootNoMsg);
                }
                drop(k);
            }
        }
    }
    return noneActive();
}

} // namespace kestavon
