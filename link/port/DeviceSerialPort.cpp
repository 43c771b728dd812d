#include "DeviceSerialPort.h"

#include "KestavonError.h"
#include "ShownText.h"

#include <QThread>
#include <algorithm>
#include <vector>

namespace kestavon {

DeviceSerialPort::DeviceSerialPort(PortMap map) : map_(std::move(map)) {}

DeviceSerialPort::DeviceSerialPort(std::function<PortMap()> loadMap)
    : loadMap_(std::move(loadMap)), map_(loadMap_()) {}

DeviceSerialPort::~DeviceSerialPort() {
    DeviceSerialPort::close();
}

void DeviceSerialPort::setCommPort(int number) {
    number_ = number;
}

void DeviceSerialPort::setSettings(const QString& settings) {
    // Every command sets the same text again; it is read when it changes. (No valid text is
    // empty, so an empty one is always read, and refused.)
    if (settings.isEmpty() || settings != settingsText_) {
        settings_ = LineSettings::parse(settings);
        settingsText_ = settings;
    }
}

QString DeviceSerialPort::portName() const {
    return QStringLiteral("COM%1 (%2)")
        .arg(QString::number(number_), shownName(map_.devicePath(number_)));
}

void DeviceSerialPort::open() {
    close();
    if (loadMap_) {
        map_ = loadMap_();
    }
    const QString devicePath = map_.devicePath(number_);
    if (devicePath.contains(QChar(0))) {
        // The system would open the name only up to it: another device than the one named.
        throw KestavonError(QStringLiteral("Die Schnittstelle COM%1 ist \"%2\" zugeordnet; ein "
                                           "Gerätename mit einem Nullzeichen kann kein Gerät "
                                           "nennen.")
                                .arg(QString::number(number_), shownName(devicePath)));
    }
    openDevice(devicePath);
    openPath_ = devicePath;
    clearBuffers();
}

void DeviceSerialPort::applySettings(const QString& settings) {
    setSettings(settings);
    if (!isOpen()) {
        return;
    }
    if (loadMap_) {
        map_ = loadMap_();
    }
    if (map_.devicePath(number_) != openPath_) {
        open(); // the port is now another device: this one is given back
        return;
    }
    flushOutput();
    switchLine();
    clearBuffers();
}

void DeviceSerialPort::close() {
    if (isOpen()) {
        try {
            flushOutput();
        } catch (const KestavonError&) {
            // The line is gone; closing is all that is left to do.
        }
        closeDevice();
    }
    clearBuffers();
}

void DeviceSerialPort::clearBuffers() {
    output_.clear();
    input_.clear();
    reported_ = 0;
}

void DeviceSerialPort::failLost() {
    output_.clear(); // nothing more can leave
    close();
    throw KestavonError(QStringLiteral("Die Verbindung über die Schnittstelle %1 ist abgebrochen "
                                       "(Gerät entfernt?). Die Schnittstelle wurde geschlossen.")
                            .arg(portName()));
}

void DeviceSerialPort::throwRefused() const {
    throw SettingsRefused(
        QStringLiteral("Die Schnittstelle %1 nimmt die Einstellung \"%2\" nicht an.")
            .arg(portName(), settings_.toString()));
}

int DeviceSerialPort::bytesWaiting() {
    if (!isOpen()) {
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

uint8_t DeviceSerialPort::readByte() {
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

void DeviceSerialPort::writeByte(uint8_t byte) {
    if (!isOpen()) {
        throw KestavonError(
            QStringLiteral("Die Schnittstelle %1 ist nicht geöffnet.").arg(portName()));
    }
    // A record or frame collects here and leaves in one write when the program next asks for
    // input, waits or closes the port.
    output_.push_back(static_cast<char>(byte));
}

bool DeviceSerialPort::waitForInput(int milliseconds) {
    DeviceSerialPort* const self = this;
    return waitTogether({&self, 1}, milliseconds);
}

std::optional<bool> DeviceSerialPort::waitForInputTogether(const std::vector<SerialPort*>& ports,
                                                           int milliseconds) {
    std::vector<DeviceSerialPort*> devices;
    for (SerialPort* port : ports) {
        auto* device = dynamic_cast<DeviceSerialPort*>(port);
        if (device == nullptr) {
            return std::nullopt;
        }
        devices.push_back(device);
    }
    return waitTogether(devices, milliseconds);
}

bool DeviceSerialPort::readDevice(int milliseconds) {
    DeviceSerialPort* const self = this;
    return readDevices({&self, 1}, milliseconds);
}

bool DeviceSerialPort::waitTogether(std::span<DeviceSerialPort* const> ports, int milliseconds) {
    std::vector<DeviceSerialPort*> open;
    open.reserve(ports.size());
    bool pending = false;
    for (DeviceSerialPort* port : ports) {
        if (!port->isOpen()) {
            continue;
        }
        open.push_back(port);
        port->flushOutput();
        port->takeNotifierBytes();
        pending = pending || port->input_.size() > port->reported_;
    }
    if (open.empty()) {
        QThread::msleep(static_cast<unsigned long>(std::max(milliseconds, 0)));
        return false;
    }
    if (!pending) {
        readDevices(open, milliseconds);
    }
    bool arrived = false;
    for (DeviceSerialPort* port : open) {
        arrived = arrived || port->input_.size() > port->reported_;
        port->reported_ = port->input_.size();
    }
    return arrived;
}

} // namespace kestavon
