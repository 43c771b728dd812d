// The main window as the program starts it (construction, Load, show) with its settings in a
// file of the benchmark's: the simulated boards' ports stand in its [PORTS] section, and the
// port reads that section as the program's does, watching the file (or, for comparison,
// looking at it on every open). Its messages are kept instead of shown, so a run can tell
// whether the window complained, and the paints of the sent line are counted.
#pragma once

#include "Clock.h"
#include "FrontEnd.h"
#include "PortMap.h"
#include "SettingsFileWatch.h"
#include "frmKestavon.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QStringList>
#include <map>

namespace kestavon::bench {

class BenchWindow {
public:
    BenchWindow(const QString& settingsFile, Clock& clock, const std::map<int, QString>& ports)
        : store_(withPorts(settingsFile, ports), QSettings::IniFormat), settingsFile_(settingsFile),
          window_(store_, clock,
                  devicePorts([this, watched = PortMap::reader(store_, settingsFile_.count()),
                               looked = PortMap::reader(store_)] {
                      return lookAtTheFile ? looked() : watched();
                  })()) {
        window_.setMessageSink([this](const QString& text) { messages << text; });
        child("txtTerm")->installEventFilter(&termPaints_);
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

    // Draws the sent line and the progress bar with the application's own style, as they
    // would be without the window's frame pictures.
    void useFusionFrames() {
        child("txtTerm")->setStyle(nullptr);
        child<QWidget>("Firmware_Update_ProgressBar")->setStyle(nullptr);
    }

    // Sets the sent line and the bar as an operation does and paints them, as the window
    // does while the operation waits.
    void paintDisplay(const QString& term, int progress) {
        child("txtTerm")->setText(term);
        child<QProgressBar>("Firmware_Update_ProgressBar")->setValue(progress);
        QCoreApplication::sendPostedEvents(&window_, QEvent::UpdateRequest);
    }

    // How often the sent line has been painted.
    int termPaints() const { return termPaints_.count; }

    QStringList messages;
    // Set, the port looks at the settings file on every open instead of learning of a change
    // from the program's watch.
    bool lookAtTheFile = false;

private:
    struct PaintCounter : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return QObject::eventFilter(watched, event);
        }
        int count = 0;
    };

    // Writes the boards' ports into the settings file before the window's store opens it.
    static const QString& withPorts(const QString& settingsFile,
                                    const std::map<int, QString>& ports) {
        QSettings seed(settingsFile, QSettings::IniFormat);
        for (const auto& [n, path] : ports) {
            seed.setValue(QStringLiteral("PORTS/COM%1").arg(n), path);
        }
        return settingsFile;
    }

    PaintCounter termPaints_;
    QSettings store_;
    SettingsFileWatch settingsFile_;
    frmKestavon window_;
};

} // namespace kestavon::bench
