// A serial port as the operations use it: one byte at a time, polled, no events.
#pragma once

#include "KestavonError.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestavon {

// Line settings in the text form "9600,e,8,1": baud rate, parity letter, data bits, stop bits.
struct LineSettings {
    int32_t baudRate = 9600;
    char parity = 'n'; // 'n' none, 'e' even, 'o' odd, 'm' mark, 's' space
    int dataBits = 8;
    int stopBits = 1;

    // Throws KestavonError when `text` is not of that form.
    static LineSettings parse(const QString& text);
    QString toString() const;
    // Bits one byte takes on the line: start bit, data bits, parity bit if any, stop bits.
    int bitsPerByte() const { return 1 + dataBits + (parity == 'n' ? 0 : 1) + stopBits; }
    // Seconds `bytes` bytes take on the line, back to back.
    double wireSeconds(int bytes) const {
        return baudRate > 0 ? static_cast<double>(bytes) * bitsPerByte() / baudRate : 0.0;
    }
    bool operator==(const LineSettings&) const = default;
};

// What open() throws when the device is there but refuses the line settings (a rate it cannot
// make): a fault of the line, not a missing port.
class SettingsRefused : public KestavonError {
public:
    using KestavonError::KestavonError;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // COM port number, from 1. Changed only while the port is closed.
    virtual void setCommPort(int number) = 0;
    virtual int commPort() const = 0;

    // Takes effect at the next open(); throws KestavonError for a malformed text.
    virtual void setSettings(const QString& settings) = 0;
    virtual LineSettings settings() const = 0;
    // Sets the line of the open port to `settings` in place: the device stays open and the
    // program's, so no other program can take it between two settings, and nothing changes on
    // the wire but the line. What was written leaves at the old settings first; what waits in
    // the input is dropped, as an open drops it. A malformed text throws KestavonError with
    // nothing changed; settings the device does not take throw SettingsRefused, and the port
    // is closed then, as open() leaves it. On a closed port it is setSettings.
    virtual void applySettings(const QString& settings) = 0;

    virtual bool isOpen() const = 0;
    // Opens the port with the current number and settings. A port that is missing or busy
    // throws KestavonError naming the COM port, one that refuses a setting SettingsRefused;
    // the port is closed then.
    virtual void open() = 0;
    // Never fails; closing a closed port does nothing.
    virtual void close() = 0;

    // Number of received bytes waiting to be read. When none are waiting, it looks whether
    // the device has any meanwhile (except right after a record has left: no answer can be
    // there yet, and the wait that follows finds whatever came).
    virtual int bytesWaiting() = 0;
    // Takes the next waiting byte. Throws KestavonError when none is waiting.
    virtual uint8_t readByte() = 0;
    // Sends one byte. It leaves at the latest when the program next asks for input, waits or
    // closes the port (after writing, a program always waits for the board), so a whole
    // record may leave in one go. Throws KestavonError when the port is closed or the device
    // is gone.
    virtual void writeByte(uint8_t byte) = 0;

    // Returns true at once when bytes are waiting that the caller has not been told of (by
    // bytesWaiting() or an earlier wait), however they got there; otherwise blocks until
    // input arrives or `milliseconds` have gone by, and returns whether it arrived. Costs no
    // CPU while it waits. A device that disappears throws KestavonError naming the COM port,
    // and the port is closed.
    virtual bool waitForInput(int milliseconds) = 0;

    // waitForInput over all of `ports` at once (this port among them), for waitForAnyInput:
    // returns as soon as any of them has input. std::nullopt when this kind of port cannot
    // wait together with the others (a port of another kind among them).
    virtual std::optional<bool> waitForInputTogether(const std::vector<SerialPort*>& ports,
                                                     int milliseconds) {
        static_cast<void>(ports);
        static_cast<void>(milliseconds);
        return std::nullopt;
    }
};

// waitForInput over several ports: returns true at once when any of `ports` holds bytes the
// caller has not been told of, otherwise blocks until input arrives on any of them or
// `milliseconds` have gone by, and returns whether it arrived. Whatever then waits on each
// port counts as told of: the caller looks at every port. A device that disappears throws as
// in waitForInput. Ports of one kind wait on the devices together; ports of different kinds
// (only ever mixed in tests) are looked at in turn, in slices of a millisecond.
bool waitForAnyInput(const std::vector<SerialPort*>& ports, int milliseconds);

// Reads and drops every byte waiting on `port`, those that come meanwhile too. Returns how
// many there were.
int discardWaiting(SerialPort& port);

} // namespace kestavon
