// Why a serial port did not open, in German words of its own for the common causes (not
// found, no permission, in use, no serial device); the system's text only for the rest.
#pragma once

#include <QString>

namespace kestavon {

// What the file system says about a port's device, looked at after it failed to open.
struct PortProbe {
    bool exists = true;
    bool isFolder = false;
    bool isDevice = true;   // a character device
    bool isTerminal = true; // a device that takes line settings (a tty)
    bool mayOpen = true;    // the user may read and write it
    QString group;          // the group that owns the device
};

// Looks at `devicePath` (on Windows there is nothing to look at: all true).
PortProbe probePort(const QString& devicePath);

// How the system refused to open a port.
enum class OpenFailure {
    missing, // no such device
    refused, // access denied or in use: the probe tells which
    other,
};

// The text for a port `portName` ("COM3 (/dev/ttyUSB0)") that failed to open with `failure`
// and the system's `systemText`.
QString portOpenErrorText(const QString& portName, const PortProbe& probe, OpenFailure failure,
                          const QString& systemText);

} // namespace kestavon
