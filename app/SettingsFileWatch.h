// Counts the changes to the settings file as the window's event loop learns of them, so the
// port need not look at the file on every open to take up a COM port mapped meanwhile.
//
// It watches the file and its folder: an editor (or QSettings) that saves by writing a new
// file and renaming it over the old one replaces the watched file, and only the folder sees
// that; the new file is watched from then on. Where the folder cannot be watched (it is not
// there yet, the store is no file, the system refuses another watch) the count tells
// nothing, and the port looks at the file itself.
#pragma once

#include "PortMap.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace kestavon {

class SettingsFileWatch : public QObject {
    Q_OBJECT

public:
    explicit SettingsFileWatch(const QString& path);

    // The changes seen so far, or nothing while the file is not watched.
    std::optional<std::uint64_t> changes() const;
    // The same, as the port map's reader takes it; the watch must outlive the reader.
    PortMap::ChangeCount count() const {
        return [this] { return changes(); };
    }

private:
    void changed();
    // Watches the folder and, where it is there, the file; true when the folder is watched.
    bool watch();

    QFileSystemWatcher watcher_;
    QString path_;
    QString folder_;
    std::uint64_t changes_ = 0;
    bool watching_ = false;
};

} // namespace kestavon
