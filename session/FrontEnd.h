// The steps every front end takes before it runs an operation: the program's identity (so
// the window and the command line share one settings store), the store itself, the setting
// fields that the store fills, and the main port with the port map of that store.
#pragma once

#include "Panel.h"
#include "PortMap.h"
#include "SerialPort.h"
#include "Settings.h"

#include <QSettings>
#include <functional>
#include <memory>

namespace kestavon {

// Qt's own texts (the file choice, message box buttons, the command line parser's usage and
// errors) in German, as the program speaks, whatever the system's language. Call once the
// application object exists.
void installGermanQtTexts();

// Organisation and application name of the per-user store: Kestavon/Kestavon.conf under
// $XDG_CONFIG_HOME or ~/.config on Linux, the registry on Windows.
void setStoreIdentity();

// The file of the per-user store; empty on Windows, where the store is the registry. Call
// setStoreIdentity() first.
QString userSettingsFile();

// Why `path` cannot be a settings file: "ist ein Ordner, keine Datei" or "ist keine
// gewöhnliche Datei, sondern ein Gerät, eine Pipe oder ein Socket" for something there that
// is no regular file; empty for a regular file, a link to one, or nothing there at all.
QString notASettingsFile(const QString& path);

// A front end's settings store, and why its file was not read.
struct SettingsStore {
    std::unique_ptr<QSettings> store;
    // Empty when the file was read or is not there yet. Otherwise the file is no regular file
    // (the read of a FIFO waits for a writer for ever, a device may never end) and was not
    // touched: `store` is then one without a file, every setting takes its default, and this
    // says so in German, naming the file.
    QString refusal;
};

// The per-user store (the file userSettingsFile() alone) when `iniFile` is empty, else that
// INI file. Call setStoreIdentity() first. A file whose name is no UTF-8 is read through a
// copy, and where it cannot be read, KestavonError is thrown.
SettingsStore openSettingsStore(const QString& iniFile = QString());

// The text of a setting field and the state of a check box as the window shows them after
// it has read `settings`.
QString settingsField(const Settings& settings, Field field);
void setSettingsField(Settings& settings, Field field, const QString& text);
int settingsCheck(const Settings& settings, CheckBox box);
void setSettingsCheck(Settings& settings, CheckBox box, int state);

// Makes one device port over the serial driver. A front end makes all its ports with one:
// the main port Serialcomm and the bootstrap's Bootcom2 to Bootcom4.
using PortFactory = std::function<std::unique_ptr<SerialPort>()>;
// The ports of `map`, or of the map that `loadMap` reads afresh at every open (one reader for
// every port the factory makes, so a change to the settings file is read once for all).
PortFactory devicePorts(PortMap map);
PortFactory devicePorts(std::function<PortMap()> loadMap);

} // namespace kestavon
