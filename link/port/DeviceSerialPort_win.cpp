// The serial port on Windows: the COM device is opened and its line set through the system
// directly (a DCB), and the bytes go through its handle with overlapped I/O, so every wait has
// a time-out and costs no CPU. Nothing reads the device behind the program's back: bytes wait
// in the driver until a wait or bytesWaiting takes them.
#include "DeviceSerialPort.h"
#include "KestavonError.h"
#include "PortOpenError.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <vector>
#include <windows.h>

namespace kestavon {

namespace {
HANDLE handleOf(void* handle) {
    return static_cast<HANDLE>(handle);
}

OpenFailure failureOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
        return OpenFailure::missing;
    case ERROR_ACCESS_DENIED: // Windows says so for a port another program holds
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return OpenFailure::refused;
    default:
        return OpenFailure::other;
    }
}

QString systemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString result = length > 0 ? QString::fromWCharArray(text, static_cast<int>(length)).trimmed()
                                : QStringLiteral("Fehler %1").arg(error);
    LocalFree(text);
    return result;
}

BYTE parityOf(char parity) {
    switch (parity) {
    case 'e':
        return EVENPARITY;
    case 'o':
        return ODDPARITY;
    case 'm':
        return MARKPARITY;
    case 's':
        return SPACEPARITY;
    default:
        return NOPARITY;
    }
}

// How an overlapped operation under way is ended before its time: a read or write is
// cancelled; a wait for a comm event ends when the event mask is set again (which Windows
// documents for it, and which is the one way Wine ends one).
enum class Cancel { io, commWait };

// Waits up to `milliseconds` for the overlapped operation `ov` that `handle` started, and ends
// it when the time runs out. Returns whether it completed (`done` then holds its byte count);
// false with GetLastError() ERROR_TIMEOUT when it was ended.
bool finish(HANDLE handle, OVERLAPPED& ov, DWORD milliseconds, DWORD& done, Cancel cancel) {
    if (WaitForSingleObject(ov.hEvent, milliseconds) != WAIT_OBJECT_0) {
        if (cancel == Cancel::commWait) {
            SetCommMask(handle, EV_RXCHAR);
        } else {
            CancelIoEx(handle, &ov);
        }
        // The operation may have completed meanwhile; either way it is over after this.
        if (GetOverlappedResult(handle, &ov, &done, TRUE)) {
            return true;
        }
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    return GetOverlappedResult(handle, &ov, &done, FALSE) != FALSE;
}

// Sets the line of the open device `handle` to `settings`. Returns whether it took them.
bool setLine(HANDLE handle, const LineSettings& settings) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = parityOf(settings.parity);
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parity != 'n';
    // No flow control: the boards have only RxD, TxD and ground.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(handle, &dcb) != FALSE;
}
} // namespace

bool DeviceSerialPort::isOpen() const {
    return handle_ != nullptr;
}

void DeviceSerialPort::openDevice(const QString& devicePath) {
    const auto refuse = [&](DWORD error) {
        closeDevice();
        throw KestavonError(portOpenErrorText(portName(), probePort(devicePath), failureOf(error),
                                              systemText(error)));
    };
    // "COM10" and above are only reachable as "\\.\COM10"; the form works for every port.
    const QString name = devicePath.startsWith(QLatin1String("\\\\"))
                             ? devicePath
                             : QStringLiteral("\\\\.\\") + devicePath;
    // No sharing: the port is the program's while it is open.
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(name.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        refuse(GetLastError());
    }
    handle_ = handle;
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event_ == nullptr) {
        refuse(GetLastError());
    }

    if (!setLine(handle, settings_)) {
        closeDevice();
        throwRefused();
    }
    // A read returns at once with what the driver holds; the waits are the program's own.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!SetCommTimeouts(handle, &timeouts) || !SetCommMask(handle, EV_RXCHAR)) {
        refuse(GetLastError());
    }
    // A port starts with nothing received or waiting to leave.
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
}

void DeviceSerialPort::switchLine() {
    const HANDLE handle = handleOf(handle_);
    // The line changes once what was written is on the wire (as a close waits for it).
    FlushFileBuffers(handle);
    if (!setLine(handle, settings_)) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle, &errors, &status)) {
            failLost(); // a device that has gone says so, rather than refuse the settings
        }
        close();
        throwRefused();
    }
    // What came at the old settings.
    PurgeComm(handle, PURGE_RXCLEAR);
}

void DeviceSerialPort::closeDevice() {
    if (handle_ != nullptr) {
        CloseHandle(handleOf(handle_));
        handle_ = nullptr;
    }
    if (event_ != nullptr) {
        CloseHandle(handleOf(event_));
        event_ = nullptr;
    }
}

bool DeviceSerialPort::takeNotifierBytes() {
    return false; // nothing reads the device but the port itself
}

bool DeviceSerialPort::flushOutput() {
    if (output_.empty() || handle_ == nullptr) {
        return false;
    }
    const HANDLE handle = handleOf(handle_);
    size_t done = 0;
    while (done < output_.size()) {
        OVERLAPPED ov{};
        ov.hEvent = handleOf(event_);
        ResetEvent(ov.hEvent);
        DWORD written = 0;
        const DWORD n = static_cast<DWORD>(output_.size() - done);
        // The count comes from the finished operation, even one that finished at once: the
        // one WriteFile gives for an overlapped handle need not be right, and a 0 there cut
        // the line now and then under Wine.
        if ((!WriteFile(handle, output_.data() + done, n, nullptr, &ov) &&
             GetLastError() != ERROR_IO_PENDING) ||
            !finish(handle, ov, writeTimeoutMs, written, Cancel::io) || written == 0) {
            // A line that takes nothing for a while is lost.
            failLost();
        }
        done += written;
    }
    output_.clear(); // keeps its room for the next record
    return true;
}

void DeviceSerialPort::checkPresent() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handleOf(handle_), &errors, &status)) {
        failLost();
    }
}

bool DeviceSerialPort::readQueued(const QDeadlineTimer& deadline) {
    const HANDLE handle = handleOf(handle_);
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle, &errors, &status)) {
            failLost();
        }
        if (status.cbInQue == 0) {
            return false;
        }
        char bytes[4096];
        OVERLAPPED ov{};
        ov.hEvent = handleOf(event_);
        ResetEvent(ov.hEvent);
        DWORD n = 0;
        const DWORD wanted = std::min<DWORD>(status.cbInQue, sizeof bytes);
        if ((!ReadFile(handle, bytes, wanted, nullptr, &ov) &&
             GetLastError() != ERROR_IO_PENDING) ||
            !finish(handle, ov, writeTimeoutMs, n, Cancel::io)) {
            // A read that fails tells of a lost device only when the device says so too: the
            // look at its status fails for a device that is gone, and only then.
            checkPresent();
            if (deadline.hasExpired()) {
                return false;
            }
            continue;
        }
        input_.insert(input_.end(), bytes, bytes + n);
        return n > 0;
    }
}

// Takes what the drivers hold. Returns whether anything came.
bool DeviceSerialPort::readDevices(std::span<DeviceSerialPort* const> ports, int milliseconds) {
    const QDeadlineTimer deadline(std::max(milliseconds, 0));
    // One comm-event wait per line, all waited on at once (four ports are far below the
    // system's limit of objects in one wait).
    struct CommWait {
        OVERLAPPED ov{};
        DWORD mask = 0;
        bool pending = false;
        bool failed = false;
    };
    std::vector<CommWait> waits(ports.size());
    std::vector<HANDLE> events;
    events.reserve(ports.size());
    for (;;) {
        bool came = false;
        for (DeviceSerialPort* port : ports) {
            came = port->readQueued(deadline) || came;
        }
        if (came) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        // Until a byte comes on any line or the time is up. A byte that came since the look
        // above ends its line's wait at once.
        events.clear();
        bool lookAgain = false;
        for (size_t i = 0; i < ports.size() && !lookAgain; ++i) {
            CommWait& wait = waits[i];
            wait = CommWait{};
            wait.ov.hEvent = handleOf(ports[i]->event_);
            ResetEvent(wait.ov.hEvent);
            if (WaitCommEvent(handleOf(ports[i]->handle_), &wait.mask, &wait.ov)) {
                lookAgain = true; // ended at once: a byte is there
            } else if (GetLastError() == ERROR_IO_PENDING) {
                wait.pending = true;
                events.push_back(wait.ov.hEvent);
            } else {
                // A wait also ends when its mask is set again, and Wine's now and then ends
                // one with an error: only the device's status tells of a lost device.
                wait.failed = true;
                lookAgain = true;
            }
        }
        if (!lookAgain) {
            const auto remaining =
                static_cast<DWORD>(std::max<qint64>(deadline.remainingTime(), 0));
            WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                   remaining);
        }
        // Every wait still under way is ended (setting its mask again, the one way Wine ends
        // one) before any port may fail: the system writes into them until then.
        for (size_t i = 0; i < ports.size(); ++i) {
            CommWait& wait = waits[i];
            if (!wait.pending) {
                continue;
            }
            const HANDLE handle = handleOf(ports[i]->handle_);
            const bool ended = WaitForSingleObject(wait.ov.hEvent, 0) == WAIT_OBJECT_0;
            if (!ended) {
                SetCommMask(handle, EV_RXCHAR);
            }
            DWORD ignored = 0;
            if (!GetOverlappedResult(handle, &wait.ov, &ignored, TRUE) && ended &&
                GetLastError() != ERROR_OPERATION_ABORTED) {
                wait.failed = true;
            }
            wait.pending = false;
        }
        for (size_t i = 0; i < ports.size(); ++i) {
            if (waits[i].failed) {
                ports[i]->checkPresent();
            }
        }
    }
}

} // namespace kestavon
