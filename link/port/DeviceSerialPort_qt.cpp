// The serial port on Windows, and on Linux built with KESTAVON_QSERIALPORT: QSerialPort opens the
// device, sets the line and carries the bytes. Its read notifier stays on, so bytes may arrive in
// its buffer while the window pumps its events; takeNotifierBytes collects them.
#include "DeviceSerialPort.h"
#include "KestavonError.h"
#include "PortOpenError.h"
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "TtyLine.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#endif
#include <QDeadlineTimer>
#include <algorithm>
#include <vector>

namespace kestavon {

namespace {
QSerialPort::Parity toQtParity(char parity) {
    switch (parity) {
    case 'e':
        return QSerialPort::EvenParity;
    case 'o':
        return QSerialPort::OddParity;
    case 'm':
        return QSerialPort::MarkParity;
    case 's':
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

// Whether the open port takes `parity`. A pseudo-terminal (the simulated boards' line on Linux)
// carries no parity bit and keeps none that is asked: it is taken as it is.
bool parityTaken(QSerialPort& port, QSerialPort::Parity parity) {
    if (port.setParity(parity)) {
        return true;
    }
#ifdef Q_OS_WIN
    return false;
#else
    return isPseudoTerminal(static_cast<int>(port.handle()));
#endif
}

// Sets the open port's line to `settings`; false when the device does not take them.
bool setLine(QSerialPort& port, const LineSettings& settings) {
    return port.setBaudRate(settings.baudRate) &&
           port.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) &&
           port.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
           port.setFlowControl(QSerialPort::NoFlowControl) &&
           parityTaken(port, toQtParity(settings.parity));
}

OpenFailure failureOf(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::missing;
    case QSerialPort::PermissionError:
        return OpenFailure::refused;
    default:
        return OpenFailure::other;
    }
}
} // namespace

bool DeviceSerialPort::isOpen() const {
    return port_.isOpen();
}

void DeviceSerialPort::openDevice(const QString& devicePath) {
    port_.clearError();
    port_.setPortName(devicePath);
    if (!port_.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port_.error();
        const QString detail = port_.errorString();
        closeDevice();
        throw KestavonError(
            portOpenErrorText(portName(), probePort(devicePath), failureOf(error), detail));
    }
    if (!setLine(port_, settings_)) {
        closeDevice();
        throwRefused();
    }
    port_.clear(QSerialPort::Input);
    port_.clearError();
}

void DeviceSerialPort::switchLine() {
    // The line changes once what was written is on the wire (as a close waits for it).
#ifdef Q_OS_WIN
    ::FlushFileBuffers(port_.handle());
#else
    while (::tcdrain(static_cast<int>(port_.handle())) != 0 && errno == EINTR) {
    }
#endif
    if (!setLine(port_, settings_)) {
        checkLost(); // a device that has gone says so, rather than refuse the settings
        close();
        throwRefused();
    }
    // What came at the old settings, in QSerialPort's buffer and in the device.
    port_.clear(QSerialPort::Input);
    port_.clearError();
}

void DeviceSerialPort::closeDevice() {
    port_.close();
    port_.clearError();
}

void DeviceSerialPort::checkLost() {
    switch (port_.error()) {
    case QSerialPort::NoError:
        break;
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        failLost();
    default:
        // A wait that ran out (TimeoutError) is no failure of the line.
        port_.clearError();
        break;
    }
}

bool DeviceSerialPort::takeNotifierBytes() {
    if (port_.bytesAvailable() == 0) {
        checkLost();
        return false;
    }
    const QByteArray bytes = port_.readAll(); // from QSerialPort's buffer; no system call
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    checkLost();
    return !bytes.isEmpty();
}

bool DeviceSerialPort::flushOutput() {
    if (output_.empty() || !port_.isOpen()) {
        return false;
    }
    if (port_.write(output_.data(), static_cast<qint64>(output_.size())) !=
        static_cast<qint64>(output_.size())) {
        failLost();
    }
    output_.clear();
    // Without an event loop the bytes wait in QSerialPort's buffer until a wait call writes
    // them.
    while (port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(writeTimeoutMs)) {
            checkLost();
            if (port_.bytesToWrite() > 0) {
                failLost();
            }
        }
    }
    return true;
}

bool DeviceSerialPort::readDevices(std::span<DeviceSerialPort* const> ports, int milliseconds) {
    if (ports.size() == 1) {
        ports.front()->port_.waitForReadyRead(milliseconds);
        return ports.front()->takeNotifierBytes();
    }
    // QSerialPort waits on one port only.
    const QDeadlineTimer deadline(std::max(milliseconds, 0));
#ifdef Q_OS_WIN
    // Its Windows port waits on a completion port of its own, which no wait of the program's
    // can join: the ports are looked at in turn between slices of a millisecond on the first,
    // so a byte on another one is found up to a millisecond late.
    for (;;) {
        bool came = false;
        for (DeviceSerialPort* port : ports) {
            port->port_.waitForReadyRead(0);
            came = port->takeNotifierBytes() || came;
        }
        if (came || deadline.hasExpired()) {
            return came;
        }
        ports.front()->port_.waitForReadyRead(1);
        if (ports.front()->takeNotifierBytes()) {
            return true;
        }
    }
#else
    // Elsewhere its handle is the device's descriptor: one poll() over them all wakes for a
    // byte on any line, and QSerialPort then reads the lines that have some without waiting.
    std::vector<pollfd> fds(ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        fds[i] = pollfd{static_cast<int>(ports[i]->port_.handle()), POLLIN, 0};
    }
    int ready = 0;
    do {
        ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()),
                       static_cast<int>(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    bool came = false;
    for (size_t i = 0; i < ports.size(); ++i) {
        if (ready < 0 || fds[i].revents != 0) {
            ports[i]->port_.waitForReadyRead(0);
        }
        came = ports[i]->takeNotifierBytes() || came;
    }
    return came;
#endif
}

} // namespace kestavon
