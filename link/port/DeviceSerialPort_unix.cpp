// The serial port on Linux and other POSIX systems: the device is opened and its line set
// through the system directly, and the bytes go through its descriptor. Nothing reads the
// device behind the program's back: bytes wait in the device until a wait or bytesWaiting
// takes them.
#include "DeviceSerialPort.h"
#include "FileName.h"
#include "KestavonError.h"
#include "LowLatency.h"
#include "PortLock.h"
#include "PortOpenError.h"
#include "TtyLine.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kestavon {

namespace {
OpenFailure failureOf(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO: // /dev/ttyS1 on a PC that has no second serial port
        return OpenFailure::missing;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return OpenFailure::refused;
    default:
        return OpenFailure::other;
    }
}

// Whether the terminal `fd` is in exclusive mode already: another program holds it so.
// Where the system cannot tell, it is taken as not.
bool exclusiveAlready(int fd) {
#ifdef TIOCGEXCL
    int exclusive = 0;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
    static_cast<void>(fd);
    return false;
#endif
}
} // namespace

bool DeviceSerialPort::isOpen() const {
    return fd_ >= 0;
}

void DeviceSerialPort::openDevice(const QString& devicePath) {
    const auto refuse = [&](int error) {
        closeDevice();
        throw KestavonError(portOpenErrorText(portName(), probePort(devicePath), failureOf(error),
                                              QString::fromLocal8Bit(std::strerror(error))));
    };
    if (!lockFiles_.isFor(lockFolder, devicePath)) {
        lockFiles_ = LockFiles(lockFolder, devicePath);
    }
    if (lockFiles_.held()) {
        refuse(EBUSY);
    }
    // Never waits for a carrier and never becomes the program's controlling terminal.
    const QByteArray path = fileNameBytes(devicePath);

    constexpr int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    // A link (/dev/serial/by-id/...) shows itself in an open that does not follow it, so the
    // usual device path costs no look-up of its own.
    fd_ = ::open(path.constData(), flags | O_NOFOLLOW);
    if (fd_ < 0 && errno == ELOOP) {
        if (heldUnderTargetNames(lockFolder, devicePath)) {
            refuse(EBUSY);
        }
        fd_ = ::open(path.constData(), flags);
    }
    if (fd_ < 0) {
        refuse(errno);
    }
    // The device is ours while the port is open: another program's open is refused, and one
    // that locks the device finds it locked. The lock is taken first: a program that finds
    // the device locked goes without having touched it, and so leaves the exclusive mode of
    // the one that holds it as it is (a privileged program's open gets past that mode).
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        refuse(errno);
    }
    locked_ = true;
    if (!exclusiveAlready(fd_)) {
        if (::ioctl(fd_, TIOCEXCL) != 0) {
            refuse(errno);
        }
        exclusive_ = true;
    }
    switch (setTerminalLine(fd_, settings_)) {
    case LineResult::set:
        break;
    case LineResult::failed:
        refuse(errno);
        break;
    case LineResult::refused:
        closeDevice();
        throwRefused();
    }
    lowLatency_ = requestLowLatency(fd_) == LowLatency::turnedOn;
    // A real port starts with an empty input; a pseudo-terminal may still hold what its
    // board sent while the port was closed.
    ::tcflush(fd_, TCIFLUSH);
}

void DeviceSerialPort::closeDevice() {
    if (fd_ < 0) {
        return;
    }
    // Each in the opposite order to its taking.
    if (lowLatency_) {
        endLowLatency(fd_);
    }
    if (exclusive_) {
        ::ioctl(fd_, TIOCNXCL);
    }
    if (locked_) {
        ::flock(fd_, LOCK_UN);
    }
    ::close(fd_);
    fd_ = -1;
    locked_ = exclusive_ = lowLatency_ = false;
}

void DeviceSerialPort::switchLine() {
    // The line changes once what was written is on the wire (as a close waits for it).
    while (::tcdrain(fd_) != 0 && errno == EINTR) {
    }
    switch (setTerminalLine(fd_, settings_)) {
    case LineResult::set:
        break;
    case LineResult::failed:
        failLost();
    case LineResult::refused:
        close();
        throwRefused();
    }
    ::tcflush(fd_, TCIFLUSH);
}

bool DeviceSerialPort::takeNotifierBytes() {
    return false; // nothing reads the device but the port itself
}

bool DeviceSerialPort::flushOutput() {
    if (output_.empty() || fd_ < 0) {
        return false;
    }
    size_t done = 0;
    QDeadlineTimer patience(writeTimeoutMs);
    while (done < output_.size()) {
        const ssize_t n = ::write(fd_, output_.data() + done, output_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            patience.setRemainingTime(writeTimeoutMs);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            // The device's output buffer is full: wait until the line takes more.
            pollfd p{fd_, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(patience.remainingTime()));
            if ((ready == 0 && patience.hasExpired()) || (ready < 0 && errno != EINTR) ||
                (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                failLost();
            }
            continue;
        }
        failLost();
    }
    output_.clear(); // keeps its room for the next record
    return true;
}

bool DeviceSerialPort::readDevices(std::span<DeviceSerialPort* const> ports, int milliseconds) {
    // One poll() over every descriptor: it wakes for a byte on any of the lines.
    std::vector<pollfd> polled;
    pollfd single{};
    pollfd* fds = &single;
    if (ports.size() > 1) {
        polled.resize(ports.size());
        fds = polled.data();
    }
    for (size_t i = 0; i < ports.size(); ++i) {
        fds[i] = pollfd{ports[i]->fd_, POLLIN, 0};
    }
    const QDeadlineTimer deadline(std::max(milliseconds, 0));
    int ready = 0;
    do {
        ready = ::poll(fds, static_cast<nfds_t>(ports.size()),
                       static_cast<int>(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        ports.front()->failLost();
    }
    bool came = false;
    for (size_t i = 0; i < ports.size() && ready > 0; ++i) {
        if (fds[i].revents != 0) {
            came = ports[i]->takeReadable(fds[i].revents) || came;
        }
    }
    return came;
}

bool DeviceSerialPort::takeReadable(short revents) {
    if ((revents & POLLIN) != 0) {
        char bytes[4096];
        ssize_t n = 0;
        do {
            n = ::read(fd_, bytes, sizeof bytes);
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

} // namespace kestavon
