#include "CommLink.h"

#include "KestavonError.h"
#include "LinkFields.h"

#include <algorithm>
#include <cmath>

namespace kestavon {

namespace {
// Times this close count as equal: a clock that adds up its steps may come out a hair short.
constexpr double timeTolerance = 1e-6;
} // namespace

QString commandLinkSettings(int parityNoneState) {
    return parityNoneState == 1 ? QStringLiteral("9600,n,8,1") : QStringLiteral("9600,e,8,1");
}

CommLink::CommLink(Panel& panel, Clock& clock, std::unique_ptr<SerialPort> serialcomm)
    : panel_(panel), clock_(clock), serialcomm_(std::move(serialcomm)) {}

void CommLink::openMainPort(int number, const QString& settings) {
    SerialPort& port = *serialcomm_;
    try {
        if (port.isOpen() && port.commPort() == number) {
            // The port is the program's already: closed and opened again, it would be free
            // for another program in between.
            port.applySettings(settings);
            return;
        }
        closeMainPort();
        port.setCommPort(number);
        port.setSettings(settings);
        port.open();
    } catch (const KestavonError&) {
        closeMainPort();
        throw;
    }
}

void CommLink::closeMainPort() {
    serialcomm_->close();
}

void CommLink::Serialcomm_Timer_Start(int32_t time2timeout) {
    deadlineStart_ = clock_.steadySeconds();
    deadlineLength_ = time2timeout;
    TimerEnd =
        static_cast<float>(static_cast<double>(clock_.secondsSinceMidnight()) + time2timeout);
}

double CommLink::secondsLeft() {
    return static_cast<double>(deadlineLength_) - (clock_.steadySeconds() - deadlineStart_);
}

bool CommLink::Serialcomm_Timer_Timeout() {
    // Passed once more than time2timeout seconds have gone by: a deadline of 0 passes at the
    // clock's next step, a negative one at once.
    return secondsLeft() < 0.0;
}

void CommLink::waitSlice(SerialPort& port) {
    // The window is kept up before the wait, not after it: what was written is on the line
    // by then, so painting and pumping cost the transfer no time, while after an answer they
    // would hold up the next line. (The window pumps once more when the operation ends.)
    panel_.stayResponsive();
    const double remainingMs = secondsLeft() * 1000.0;
    const int slice = static_cast<int>(
        std::clamp(std::ceil(remainingMs), 1.0, static_cast<double>(maxWaitSliceMs)));
    port.waitForInput(slice);
}

bool CommLink::waitForBytes(SerialPort& port, int count) {
    while (port.bytesWaiting() < count && !Serialcomm_Timer_Timeout()) {
        waitSlice(port);
    }
    return port.bytesWaiting() >= count;
}

void CommLink::waitForDeadline() {
    while (!Serialcomm_Timer_Timeout()) {
        waitSlice(*serialcomm_);
    }
}

std::vector<std::vector<uint8_t>> CommLink::takeEarlyBytes(const std::vector<SerialPort*>& ports,
                                                           double sentAt, int byteCount,
                                                           Then then) {
    std::vector<std::vector<uint8_t>> early(ports.size());
    std::vector<SerialPort*> taking;
    double end = sentAt;
    for (SerialPort* port : ports) {
        if (port != nullptr) {
            taking.push_back(port);
            end = std::max(end, sentAt + port->settings().wireSeconds(byteCount));
        }
    }
    if (taking.empty()) {
        return early;
    }
    for (;;) {
        // The time is looked at before the input: a byte found once the time is over may be
        // the answer, however early it came.
        const double left = end - clock_.steadySeconds();
        if (left <= timeTolerance) {
            return early;
        }
        bool took = false;
        for (size_t i = 0; i < ports.size(); ++i) {
            if (ports[i] != nullptr && ports[i]->bytesWaiting() > 0) {
                early[i].push_back(ports[i]->readByte());
                took = true;
            }
        }
        if (!took) {
            // As in every wait, the window is kept up first (it paints a few times a second
            // at most). The wait ends when a byte comes on any of the ports, so one that
            // comes on the last of them just before the time is over is found in time.
            panel_.stayResponsive();
            double waitSeconds = left;
            if (then == Then::AwaitAnswer) {
                waitSeconds =
                    std::max(waitSeconds, std::min(secondsLeft(), maxWaitSliceMs / 1000.0));
            }
            waitForAnyInput(taking, std::max(static_cast<int>(std::ceil(waitSeconds * 1000.0)), 1));
        }
    }
}

std::vector<uint8_t> CommLink::takeEarlyBytes(SerialPort& port, double sentAt, int byteCount,
                                              Then then) {
    return std::move(takeEarlyBytes({&port}, sentAt, byteCount, then).front());
}

void CommLink::SetTxDItemBuf(int32_t ZEKONo, int32_t cmdItem, int32_t Value) {
    const Frame request = buildRequest(static_cast<uint8_t>(ZEKONo), cmdItem, Value);
    std::copy(request.begin(), request.end(), TxDBuffer.begin());
}

void CommLink::GetRxDBuffer() {
    Frame reply{}, request{};
    std::copy(RxDBuffer.begin(), RxDBuffer.end(), reply.begin());
    std::copy(TxDBuffer.begin(), TxDBuffer.end(), request.begin());
    RxDStatus = checkReply(reply, request);
    RxDValue = replyValue(reply);
}

bool CommLink::SendTxDBuffer(int32_t ZEKONo, int32_t cmdItem, int32_t Value) {
    if (ZEKONo < 0 || ZEKONo > 255) {
        throw KestavonError(
            QStringLiteral("Die ZEKO Nr %1 kann nicht gesendet werden: erlaubt sind 0 bis 255.")
                .arg(ZEKONo));
    }
    SerialPort& port = *serialcomm_;
    SetTxDItemBuf(ZEKONo, cmdItem, Value);
    for (const int16_t byte : TxDBuffer) {
        port.writeByte(static_cast<uint8_t>(byte));
    }
    RxDStatus = 0;
    Serialcomm_Timer_Start(timeoutField(panel_));
    waitForBytes(port, frameLength);
    if (port.bytesWaiting() == frameLength) {
        for (int16_t& byte : RxDBuffer) {
            byte = port.readByte();
        }
        GetRxDBuffer();
    }
    // Whatever else waits does not belong to this reply.
    if (discardWaiting(port) > 0) {
        RxDStatus |= status::surplus;
    }
    return RxDStatus == status::correct;
}

} // namespace kestavon
