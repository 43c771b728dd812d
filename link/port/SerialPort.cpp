/*
 * Converts line settings between text and struct, and waits on or drains ports through the virtual
 * calls of SerialPort alone. A wait over several ports first offers the whole list to the first
 * port and falls back to polling them in turn when that port declines.
 */
#include "SerialPort.h"

#include "KestavonError.h"

#include <QStringList>

namespace kestavon {

LineSettings LineSettings::parse(const QString& text) {
    const QStringList parts = text.split(',');
    LineSettings s;
    bool okBaud = false, okData = false, okStop = false;
    if (parts.size() == 4) {
        s.baudRate = parts[0].trimmed().toInt(&okBaud);
        const QString parity = parts[1].trimmed().toLower();
        s.parity = parity.size() == 1 ? parity[0].toLatin1() : '?';
        s.dataBits = parts[2].trimmed().toInt(&okData);
        s.stopBits = parts[3].trimmed().toInt(&okStop);
    }
    // With a part count other than four the ok flags stay false, so the struct's valid defaults
    // cannot slip through. A parity that is not one character has become '?' and fails here too.
    const bool valid = okBaud && okData && okStop && s.baudRate > 0 &&
                       QByteArray("noems").contains(s.parity) && s.dataBits >= 5 &&
                       s.dataBits <= 8 && (s.stopBits == 1 || s.stopBits == 2);
    if (!valid) {
        throw KestavonError(
            QStringLiteral("Die Schnittstellen-Einstellung \"%1\" ist ungültig.").arg(text));
    }
    return s;
}

QString LineSettings::toString() const {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(baudRate)
        .arg(QChar::fromLatin1(parity))
        .arg(dataBits)
        .arg(stopBits);
}

bool waitForAnyInput(const std::vector<SerialPort*>& ports, int milliseconds) {
    if (ports.empty()) {
        return false;
    }
    if (ports.size() == 1) {
        return ports.front()->waitForInput(milliseconds);
    }
    // An empty optional means that no common wait is possible; a contained false is a real timeout
    // and is returned as it is.
    if (const std::optional<bool> arrived =
            ports.front()->waitForInputTogether(ports, milliseconds)) {
        return *arrived;
    }
    // Ports of different kinds have no wait in common: each is looked at between slices of a
    // millisecond on the first, so a byte on another one is found up to a millisecond late.
    for (int spent = 0;; ++spent) {
        bool arrived = false;
        for (SerialPort* port : ports) {
            // The call stands before the ||, so a port that has input does not keep the later ones
            // from being looked at.
            arrived = port->waitForInput(0) || arrived;
        }
        if (arrived) {
            return true;
        }
        // Tested after the look: 0 milliseconds still gives one look without blocking, and 2 gives
        // three looks with two waits between them.
        if (spent >= milliseconds) {
            return false;
        }
        if (ports.front()->waitForInput(1)) {
            return true;
        }
    }
}

int discardWaiting(SerialPort& port) {
    int dropped = 0;
    // readByte throws on an empty port, so the count is asked for anew before each byte.
    for (; port.bytesWaiting() > 0; ++dropped) {
        port.readByte();
    }
    return dropped;
}

} // namespace kestavon
