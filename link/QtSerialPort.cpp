#include "QtSerialPort.h"

#include "KestavonError.h"
#include "LowLatency.h"
#include "PortOpenError.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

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

QtSerialPort::QtSerialPort(std::function<PortMap()> loadMap)
    : loadMap_(std::move(loadMap)), map_(loadMap_()) {}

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
    if (loadMap_) {
        map_ = loadMap_();
    }
    port_.setPortName(map_.devicePath(number_));
    if (!port_.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port_.error();
        const QString detail = port_.errorString();
        port_.close();
        port_.clearError();
        throw KestavonError(
            portOpenErrorText(portName(), probePort(map_.devicePath(number_)), error, detail));
    }
    applySettings();
#ifdef Q_OS_LINUX
    requestLowLatency(port_.handle());
#endif
    // A real port starts with an empty input; a pseudo-terminal may still hold what its
    // board sent while the port was closed.
    port_.clear(QSerialPort::Input);
    port_.clearError();
    clearBuffers();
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
        throw SettingsRefused(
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
    clearBuffers();
}

void QtSerialPort::clearBuffers() {
    output_.clear();
    input_.clear();
    reported_ = 0;
}

void QtSerialPort::failLost() {
    output_.clear(); // nothing more can leave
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

bool QtSerialPort::takeNotifierBytes() {
    if (port_.bytesAvailable() == 0) {
        checkLost();
        return false;
    }
    const QByteArray bytes = port_.readAll(); // from QSerialPort's buffer; no system call
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    checkLost();
    return !bytes.isEmpty();
}

#ifdef Q_OS_UNIX

bool QtSerialPort::flushOutput() {
    if (output_.isEmpty() || !port_.isOpen()) {
        return false;
    }
    const int fd = static_cast<int>(port_.handle());
    qsizetype done = 0;
    QDeadlineTimer patience(writeTimeoutMs);
    while (done < output_.size()) {
        const ssize_t n =
            ::write(fd, output_.constData() + done, static_cast<size_t>(output_.size() - done));
        if (n > 0) {
            done += n;
            patience.setRemainingTime(writeTimeoutMs);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            // The device's output buffer is full: wait until the line takes more.
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(patience.remainingTime()));
            if ((ready == 0 && patience.hasExpired()) || (ready < 0 && errno != EINTR) ||
                (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                failLost();
            }
            continue;
        }
        failLost();
    }
    output_.clear();
    return true;
}

bool QtSerialPort::readDevice(int milliseconds) {
    const int fd = static_cast<int>(port_.handle());
    pollfd p{fd, POLLIN, 0};
    const QDeadlineTimer deadline(std::max(milliseconds, 0));
    int ready = 0;
    do {
        ready = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        failLost();
    }
    if (ready == 0) {
        return false;
    }
    if ((p.revents & POLLIN) != 0) {
        char bytes[4096];
        ssize_t n = 0;
        do {
            n = ::read(fd, bytes, sizeof bytes);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            input_.insert(input_.end(), bytes, bytes + n);
            return true;
        }
        if (n < 0 && errno == EAGAIN) {
            return false;
        }
        // Readable but nothing to read: the device has hung up.
    }
    failLost();
}

#else

bool QtSerialPort::flushOutput() {
    if (output_.isEmpty() || !port_.isOpen()) {
        return false;
    }
    if (port_.write(output_) != output_.size()) {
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

bool QtSerialPort::readDevice(int milliseconds) {
    port_.waitForReadyRead(milliseconds);
    return takeNotifierBytes();
}

#endif

int QtSerialPort::bytesWaiting() {
    if (!port_.isOpen()) {
        return 0;
    }
    // A record that has only just left cannot have been answered yet: the wait that follows
    // reads whatever comes. Otherwise an empty buffer looks at the device once more.
    const bool justWritten = flushOutput();
    takeNotifierBytes();
    if (input_.empty() && !justWritten) {
        readDevice(0);
    }
    reported_ = input_.size();
    return static_cast<int>(reported_);
}

uint8_t QtSerialPort::readByte() {
    if (input_.empty() && bytesWaiting() == 0) {
        throw KestavonError(
            QStringLiteral("Von der Schnittstelle %1 ist kein Byte zu lesen.").arg(portName()));
    }
    const uint8_t byte = input_.front();
    input_.pop_front();
    if (reported_ > 0) {
        --reported_;
    }
    return byte;
}

void QtSerialPort::writeByte(uint8_t byte) {
    if (!port_.isOpen()) {
        throw KestavonError(
            QStringLiteral("Die Schnittstelle %1 ist nicht geöffnet.").arg(portName()));
    }
    // A record or frame collects here and leaves in one write when the program next asks for
    // input, waits or closes the port.
    output_.append(static_cast<char>(byte));
}

bool QtSerialPort::waitForInput(int milliseconds) {
    if (!port_.isOpen()) {
        QThread::msleep(static_cast<unsigned long>(std::max(milliseconds, 0)));
        return false;
    }
    flushOutput();
    takeNotifierBytes();
    if (input_.size() <= reported_) {
        readDevice(milliseconds);
    }
    const bool arrived = input_.size() > reported_;
    reported_ = input_.size();
    return arrived;
}

} // namespace kestavon
