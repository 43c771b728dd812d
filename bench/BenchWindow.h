// The main window as the program starts it (construction, Load, show) with its settings in a
// file of the benchmark's: the simulated boards' ports stand in its [PORTS] section, and the
// port reads that section as the program's does, watching the file. Its messages are kept
// instead of shown, so a run can tell whether the window complained.
#pragma once

#include "Clock.h"
#include "FrontEnd.h"
#include "PortMap.h"
#include "SettingsFileWatch.h"
#include "frmKestavon.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QStringList>
#include <map>

namespace kestavon::bench {

class BenchWindow {
public:
    BenchWindow(const QString& settingsFile, Clock& clock, const std::map<int, QString>& ports)
        : store_(withPorts(settingsFile, ports), QSettings::IniFormat), settingsFile_(settingsFile),
          window_(store_, clock, devicePorts(PortMap::reader(store_, settingsFile_.count()))()) {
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
    // Writes the boards' ports into the settings file before the window's store opens it.
    static const QString& withPorts(const QString& settingsFile,
                                    const std::map<int, QString>& ports) {
        QSettings seed(settingsFile, QSettings::IniFormat);
        for (const auto& [n, path] : ports) {
            seed.setValue(QStringLiteral("PORTS/COM%1").arg(n), path);
        }
        return settingsFile;
    }

    QSettings store_;
    SettingsFileWatch settingsFile_;
    frmKestavon window_;
};

} // namespace kestavon::bench
