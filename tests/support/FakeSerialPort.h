// A serial port for tests of the window and the operations: records what is written, answers
// what a test queues, and lets a wait move a ManualClock instead of sleeping. Hooks let a
// test act at the moment a byte goes out (answer as a board would, post a click, request a
// close, as a user would while an operation runs).
#pragma once

#include "Clock.h"
#include "KestavonError.h"
#include "SerialPort.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace kestavon::test {

class FakeSerialPort : public SerialPort {
public:
    explicit FakeSerialPort(ManualClock& clock) : clock_(clock) {}

    void setCommPort(int number) override { number_ = number; }
    int commPort() const override { return number_; }
    void setSettings(const QString& settings) override {
        settings_ = LineSettings::parse(settings);
    }
    LineSettings settings() const override { return settings_; }
    bool isOpen() const override { return open_; }
    void open() override {
        if (!openError.isEmpty()) {
            throw KestavonError(openError);
        }
        open_ = true;
        ++opens;
        portLog << QStringLiteral("open ") + settings_.toString();
        portLogTimes.push_back(clock_.elapsed());
    }
    void close() override {
        if (open_) {
            portLog << QStringLiteral("close");
            portLogTimes.push_back(clock_.elapsed());
        }
        open_ = false;
    }
    int bytesWaiting() override { return static_cast<int>(input.size()); }
    uint8_t readByte() override {
        if (input.empty()) {
            throw KestavonError(QStringLiteral("Kein Byte da"));
        }
        const uint8_t b = input.front();
        input.pop_front();
        return b;
    }
    void writeByte(uint8_t byte) override {
        written.push_back(byte);
        if (onWrite) {
            onWrite(written);
        }
    }
    bool waitForInput(int milliseconds) override {
        clock_.advance(milliseconds / 1000.0);
        if (onWait) {
            onWait();
        }
        return false;
    }

    // Called after each written byte with everything written so far.
    std::function<void(const std::vector<uint8_t>&)> onWrite;
    // Called in each wait for input, after the clock has moved.
    std::function<void()> onWait;
    // When not empty, open() fails with this description.
    QString openError;
    std::deque<uint8_t> input;
    std::vector<uint8_t> written;
    int opens = 0;
    // "open 9600,e,8,1" and "close", in order.
    QStringList portLog;
    std::vector<double> portLogTimes; // clock.elapsed() of each portLog entry

private:
    ManualClock& clock_;
    int number_ = 1;
    LineSettings settings_;
    bool open_ = false;
};

} // namespace kestavon::test
