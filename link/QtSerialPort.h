// The real serial port. QSerialPort opens the device and sets the line; the bytes go through
// the device handle directly (on Windows through QSerialPort's own calls), so a record costs
// one write and an answer one wait and one read.
#pragma once

#include "PortMap.h"
#include "SerialPort.h"

#include <QByteArray>
#include <QSerialPort>
#include <deque>
#include <functional>

namespace kestavon {

class QtSerialPort : public SerialPort {
public:
    explicit QtSerialPort(PortMap map);
    // Asks `loadMap` for the port map each time the port is opened, so a device mapped while
    // the program runs is used at the next open.
    explicit QtSerialPort(std::function<PortMap()> loadMap);
    ~QtSerialPort() override;

    void setCommPort(int number) override;
    int commPort() const override { return number_; }
    void setSettings(const QString& settings) override;
    LineSettings settings() const override { return settings_; }
    bool isOpen() const override;
    void open() override;
    void close() override;
    int bytesWaiting() override;
    uint8_t readByte() override;
    void writeByte(uint8_t byte) override;
    bool waitForInput(int milliseconds) override;

private:
    QString portName() const; // "COM3 (/dev/ttyUSB0)" for messages
    void applySettings();
    [[noreturn]] void failLost();
    void checkLost();
    // Writes what writeByte has queued; a line that takes nothing for a while is lost.
    // Returns whether anything was written.
    bool flushOutput();
    // Takes over what QSerialPort read from the device while the window pumped its events
    // (its read notifier stays on). Returns whether anything came.
    bool takeNotifierBytes();
    // Reads what the device holds, waiting up to `milliseconds` for the first byte. Returns
    // whether anything came.
    bool readDevice(int milliseconds);
    void clearBuffers();

    std::function<PortMap()> loadMap_;
    PortMap map_;
    int number_ = 1;
    LineSettings settings_;
    QSerialPort port_;
    QByteArray output_;         // written by writeByte, not yet on the line
    std::deque<uint8_t> input_; // received, not yet taken by readByte
    // How many of input_'s bytes the caller has been told of (by bytesWaiting or a wait that
    // returned true). A wait returns at once while more are waiting, however they came.
    size_t reported_ = 0;
};

} // namespace kestavon
