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
#include <termios.h>
#endif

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

bool DeviceSerialPort::readDevice(int milliseconds) {
    port_.waitForReadyRead(milliseconds);
    return takeNotifierBytes();
}

} // namespace kestavon
