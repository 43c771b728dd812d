// The main window as the program starts it (construction, Load, show), on the simulated
// boards' ports, with its settings in a file of the benchmark's and its messages kept instead
// of shown, so a run can tell whether the window complained.
#pragma once

#include "Clock.h"
#include "DeviceSerialPort.h"
#include "PortMap.h"
#include "frmKestavon.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QStringList>
#include <memory>

namespace kestavon::bench {

class BenchWindow {
public:
    BenchWindow(const QString& settingsFile, Clock& clock, const PortMap& ports)
        : store_(settingsFile, QSettings::IniFormat),
          window_(store_, clock, std::make_unique<DeviceSerialPort>(ports)) {
        window_.setMessageSink([this](const QString& text) { messages << text; });
        window_.Form_Load();
        window_.show();
        QApplication::processEvents();
    }

    template <typename T = QLineEdit> T* child(const QString& name) {
        return window_.findChild<T*>(name);
    }

    void setField(const char* name, const QString& text) {
        child(QLatin1String(name))->setText(text);
    }

    // A menu entry as a click on it; true when the window showed no message.
    bool trigger(const char* entry) {
        child<QAction>(QLatin1String(entry))->trigger();
        return messages.isEmpty();
    }

    QStringList messages;

private:
    QSettings store_;
    frmKestavon window_;
};

} // namespace kestavon::bench
