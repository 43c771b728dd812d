// The real serial port. On Linux and other POSIX systems the device is opened and set up
// through the system directly (DeviceSerialPort_unix.cpp): exclusive, the line set in one
// call, no lock file written, so a click that opens the port, exchanges a frame and closes it
// again costs a few system calls. On Windows the COM device is opened and its line set through
// the system too, the bytes carried with overlapped I/O (DeviceSerialPort_win.cpp). Built with
// KESTAVON_QSERIALPORT, QSerialPort opens the device and carries the bytes
// (DeviceSerialPort_qt.cpp). Either way a record costs one write and an answer one wait and one
// read.
#pragma once

#include "PortMap.h"
#include "SerialPort.h"

#include <QDeadlineTimer>
#ifdef KESTAVON_QSERIALPORT
#include <QSerialPort>
#elif !defined(_WIN32)
#include "PortLock.h"
#endif
#include <deque>
#include <functional>
#include <span>
#include <string>

namespace kestavon {

class DeviceSerialPort : public SerialPort {
public:
    explicit DeviceSerialPort(PortMap map);
    // Asks `loadMap` for the port map each time the port is opened, so a device mapped while
    // the program runs is used at the next open.
    explicit DeviceSerialPort(std::function<PortMap()> loadMap);
    ~DeviceSerialPort() override;

    void setCommPort(int number) override;
    int commPort() const override { return number_; }
    void setSettings(const QString& settings) override;
    LineSettings settings() const override { return settings_; }
    // When the port map now names another device for the port, that one is opened instead.
    void applySettings(const QString& settings) override;
    bool isOpen() const override;
    void open() override;
    void close() override;
    int bytesWaiting() override;
    uint8_t readByte() override;
    void writeByte(uint8_t byte) override;
    bool waitForInput(int milliseconds) override;
    // Over several devices at once: poll() on their descriptors, on Windows one wait on the
    // events of their overlapped comm waits.
    std::optional<bool> waitForInputTogether(const std::vector<SerialPort*>& ports,
                                             int milliseconds) override;

private:
    QString portName() const; // "COM3 (/dev/ttyUSB0)" for messages
    // Opens the device at `devicePath` with settings_, its input emptied; throws
    // KestavonError (SettingsRefused for a line setting) with the device closed.
    void openDevice(const QString& devicePath);
    // Gives back what openDevice took, and no more, and closes the device.
    void closeDevice();
    // Sets the open device's line to settings_ once what was written has left, and empties
    // its input; throws SettingsRefused with the device closed when it does not take them.
    void switchLine();
    [[noreturn]] void failLost();
    [[noreturn]] void throwRefused() const; // SettingsRefused for settings_
#ifdef KESTAVON_QSERIALPORT
    void checkLost(); // a read or write error of QSerialPort means the line is gone
#endif
    // How long one byte may take to leave the PC before the line counts as dead.
    static constexpr int writeTimeoutMs = 5000;
    // Writes what writeByte has queued; a line that takes nothing for a while is lost.
    // Returns whether anything was written.
    bool flushOutput();
    // Takes over what the device layer read while the window pumped its events (QSerialPort's
    // read notifier in DeviceSerialPort_qt.cpp). Returns whether anything came.
    bool takeNotifierBytes();
    // Reads what the device holds, waiting up to `milliseconds` for the first byte. Returns
    // whether anything came.
    bool readDevice(int milliseconds);
    // The same over the open devices of `ports` (one at least): reads what each holds,
    // waiting up to `milliseconds` for the first byte on any of them.
    static bool readDevices(std::span<DeviceSerialPort* const> ports, int milliseconds);
    // The wait of waitForInput over `ports`, open or not.
    static bool waitTogether(std::span<DeviceSerialPort* const> ports, int milliseconds);
    void clearBuffers();

    std::function<PortMap()> loadMap_;
    PortMap map_;
    int number_ = 1;
    LineSettings settings_;
    QString settingsText_; // what settings_ was read from
    QString openPath_;     // the device the open port is on
#ifdef KESTAVON_QSERIALPORT
    QSerialPort port_;
#elif defined(_WIN32)
    void* handle_ = nullptr; // the device's HANDLE, opened for overlapped I/O
    void* event_ = nullptr;  // signals the end of the one overlapped operation under way
    // Reads what the driver holds now; a read that fails is tried again until `deadline`.
    // Returns whether anything came.
    bool readQueued(const QDeadlineTimer& deadline);
    // Fails the port when the device is gone (its status cannot be read).
    void checkPresent();
#else
    int fd_ = -1;
    LockFiles lockFiles_; // of the device opened last
    // What this open took of the device, to be given back on close. Another program's
    // exclusive mode, or a low-latency flag that was on before, is not this program's.
    bool locked_ = false;     // flock
    bool exclusive_ = false;  // TIOCEXCL
    bool lowLatency_ = false; // the driver's low-latency flag, turned on by this open
    // Reads what poll() found on the device (`revents`). Returns whether anything came.
    bool takeReadable(short revents);
#endif
    std::string output_;        // written by writeByte, not yet on the line
    std::deque<uint8_t> input_; // received, not yet taken by readByte
    // How many of input_'s bytes the caller has been told of (by bytesWaiting or a wait that
    // returned true). A wait returns at once while more are waiting, however they came.
    size_t reported_ = 0;
};

} // namespace kestavon
