// The real main window on the offscreen platform, with its settings in a temporary INI file,
// its messages recorded instead of shown and its file viewer replaced by a recorder.
#pragma once

#include "FrontEnd.h"
#include "LoopbackPort.h"
#include "frmKestavon.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kestavon::test {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override { QApplication::setQuitOnLastWindowClosed(false); }

    QString iniPath() const { return dir.filePath(QStringLiteral("Kestavon.ini")); }

    // Writes values into the store before the window starts.
    void storeValue(const QString& key, const QString& value) {
        QSettings s(iniPath(), QSettings::IniFormat);
        s.setValue(key, value);
    }

    // Starts the window as the program does: construction, Load, show. Without a port of
    // its own it gets a LoopbackPort without a board (`port`).
    frmKestavon& openWindow(std::unique_ptr<SerialPort> serial = nullptr) {
        return startWindow(std::make_unique<QSettings>(iniPath(), QSettings::IniFormat), {},
                           std::move(serial));
    }

    // The same with the store the program opens, which does not read a file that is no
    // regular file and tells the window so.
    frmKestavon& openWindowAsTheProgramDoes() {
        SettingsStore opened = openSettingsStore(iniPath());
        return startWindow(std::move(opened.store), opened.refusal, nullptr);
    }

    frmKestavon& startWindow(std::unique_ptr<QSettings> settings, const QString& refusal,
                             std::unique_ptr<SerialPort> serial) {
        buildWindow(std::move(settings), std::move(serial));
        window->settingsFileRefused(refusal);
        window->Form_Load();
        window->show();
        return *window;
    }

    // Only the construction: the window as its controls are built, before start-up.
    frmKestavon& buildWindow(std::unique_ptr<QSettings> settings = nullptr,
                             std::unique_ptr<SerialPort> serial = nullptr) {
        window.reset();
        if (!settings) {
            settings = std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
        }
        store = std::move(settings);
        if (!serial) {
            auto fake = std::make_unique<sim::LoopbackPort>(clock);
            port = fake.get();
            serial = std::move(fake);
        } else {
            port = nullptr;
        }
        window = std::make_unique<frmKestavon>(*store, clock, std::move(serial));
        window->setMessageSink([this](const QString& text) { messages << text; });
        window->setFileOpener([this](const QString& path) {
            opened << path;
            return openerWorks;
        });
        return *window;
    }

    // A child of the window by its object name; fails the test when there is none.
    template <typename T> T* child(const char* name) {
        T* found = window->findChild<T*>(QLatin1String(name));
        if (found == nullptr) {
            ADD_FAILURE() << "no " << name << " in the window";
        }
        return found;
    }

    // What the status bar's panel `n` (1 to 3) says through the accessibility interface, as
    // a screen reader reads it; fails the test when the panel reads as no label.
    QString statusPanel(int n) {
        const QByteArray name = "sbrStatus_Panel" + QByteArray::number(n);
        QAccessibleInterface* panel =
            QAccessible::queryAccessibleInterface(child<QLabel>(name.constData()));
        if (panel == nullptr) {
            ADD_FAILURE() << name.constData() << " has no accessible interface";
            return {};
        }
        EXPECT_EQ(panel->role(), QAccessible::StaticText) << name.constData();
        return panel->text(QAccessible::Name);
    }

    QTemporaryDir dir;
    ManualClock clock;
    QStringList messages;
    QStringList opened;
    bool openerWorks = true;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<frmKestavon> window;
    sim::LoopbackPort* port = nullptr;
};

} // namespace kestavon::test
