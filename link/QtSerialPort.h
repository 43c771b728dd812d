// The real serial port over QSerialPort, used synchronously without an event loop.
#pragma once

#include "PortMap.h"
#include "SerialPort.h"

#include <QSerialPort>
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
    void flushOutput();

    std::function<PortMap()> loadMap_;
    PortMap map_;
    int number_ = 1;
    LineSettings settings_;
    QSerialPort port_;
};

} // namespace kestavon
