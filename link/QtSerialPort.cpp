#include "QtSerialPort.h"

#include "KestavonError.h"
#include "LowLatency.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace kestavon {

namespace {
// How long one byte may take to leave the PC before the line counts as dead.
constexpr int writeTimeoutMs = 5000;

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

// Linux pseudo-terminals carry no parity: QSerialPort refuses to set it there, and the line
// simply has none.
bool isPseudoTerminal(const QString& devicePath) {
#ifdef Q_OS_WIN
    Q_UNUSED(devicePath);
    return false;
#else
    return QFileInfo(devicePath).canonicalFilePath().startsWith(QStringLiteral("/dev/pts/"));
#endif
}
} // namespace

QtSerialPort::QtSerialPort(PortMap map) : map_(std::move(map)) {}

// QSerialPort closes the device itself when it goes.
QtSerialPort::~QtSerialPort() = default;

void QtSerialPort::setCommPort(int number) {
    number_ = number;
}

void QtSerialPort::setSettings(const QString& settings) {
    settings_ = LineSettings::parse(settings);
}

bool QtSerialPort::isOpen() const {
    return port_.isOpen();
}

QString QtSerialPort::portName() const {
    return QStringLiteral("COM%1 (%2)").arg(number_).arg(map_.devicePath(number_));
}

void QtSerialPort::open() {
    close();
    port_.setPortName(map_.devicePath(number_));
    if (!port_.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port_.error();
        const QString detail = port_.errorString();
        port_.close();
        port_.clearError();
        switch (error) {
        case QSerialPort::DeviceNotFoundError:
            throw KestavonError(
                QStringLiteral("Die Schnittstelle %1 gibt es nicht.").arg(portName()));
        case QSerialPort::PermissionError:
        case QSerialPort::OpenError:
            throw KestavonError(
                QStringLiteral(
                    "Die Schnittstelle %1 ist belegt oder der Zugriff ist nicht erlaubt.")
                    .arg(portName()));
        default:
            throw KestavonError(QStringLiteral("Die Schnittstelle %1 lässt sich nicht öffnen (%2).")
                                    .arg(portName(), detail));
        }
    }
    applySettings();
#ifdef Q_OS_LINUX
    requestLowLatency(port_.handle());
#endif
    // A real port starts with an empty input; a pseudo-terminal may still hold what its
    // board sent while the port was closed.
    port_.clear(QSerialPort::Input);
    port_.clearError();
}

void QtSerialPort::applySettings() {
    const bool lineOk =
        port_.setBaudRate(settings_.baudRate) &&
        port_.setDataBits(static_cast<QSerialPort::DataBits>(settings_.dataBits)) &&
        port_.setStopBits(settings_.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
        port_.setFlowControl(QSerialPort::NoFlowControl);
    const bool parityOk =
        port_.setParity(toQtParity(settings_.parity)) || isPseudoTerminal(map_.devicePath(number_));
    if (!lineOk || !parityOk) {
        port_.close();
        port_.clearError();
        throw KestavonError(
            QStringLiteral("Die Schnittstelle %1 nimmt die Einstellung \"%2\" nicht an.")
                .arg(portName(), settings_.toString()));
    }
}

void QtSerialPort::close() {
    if (port_.isOpen()) {
        try {
            flushOutput();
        } catch (const KestavonError&) {
            // The line is gone; closing is all that is left to do.
        }
        port_.close();
    }
    port_.clearError();
}

void QtSerialPort::failLost() {
    close();
    throw KestavonError(QStringLiteral("Die Verbindung über die Schnittstelle %1 ist abgebrochen "
                                       "(Gerät entfernt?). Die Schnittstelle wurde geschlossen.")
                            .arg(portName()));
}

void QtSerialPort::checkLost() {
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

int QtSerialPort::bytesWaiting() {
    if (!port_.isOpen()) {
        return 0;
    }
    flushOutput();
    // Without an event loop QSerialPort reads from the device only inside a wait call.
    port_.waitForReadyRead(0);
    checkLost();
    return static_cast<int>(port_.bytesAvailable());
}

uint8_t QtSerialPort::readByte() {
    char c = 0;
    if ((port_.bytesAvailable() > 0 || bytesWaiting() > 0) && port_.getChar(&c)) {
        return static_cast<uint8_t>(c);
    }
    throw KestavonError(
        QStringLiteral("Von der Schnittstelle %1 ist kein Byte zu lesen.").arg(portName()));
}

void QtSerialPort::writeByte(uint8_t byte) {
    if (!port_.isOpen()) {
        throw KestavonError(
            QStringLiteral("Die Schnittstelle %1 ist nicht geöffnet.").arg(portName()));
    }
    const char c = static_cast<char>(byte);
    if (port_.write(&c, 1) != 1) {
        failLost();
    }
}

void QtSerialPort::flushOutput() {
    // Without an event loop the bytes wait in Qt's buffer until a wait call writes them: a
    // record or frame leaves in one write, not one system call a byte.
    while (port_.isOpen() && port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(writeTimeoutMs)) {
            checkLost();
            if (port_.bytesToWrite() > 0) {
                failLost();
            }
        }
    }
}

bool QtSerialPort::waitForInput(int milliseconds) {
    if (!port_.isOpen()) {
        QThread::msleep(static_cast<unsigned long>(std::max(milliseconds, 0)));
        return false;
    }
    flushOutput();
    const qint64 before = port_.bytesAvailable();
    port_.waitForReadyRead(milliseconds);
    checkLost();
    return port_.bytesAvailable() > before;
}

} // namespace kestavon
