#include "SettingsFileWatch.h"

#include <QFileInfo>

namespace kestavon {

SettingsFileWatch::SettingsFileWatch(const QString& path)
    : path_(QFileInfo(path).absoluteFilePath()), folder_(QFileInfo(path).absolutePath()) {
    watching_ = watch();
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SettingsFileWatch::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SettingsFileWatch::changed);
}

std::optional<std::uint64_t> SettingsFileWatch::changes() const {
    if (!watching_) {
        return std::nullopt;
    }
    return changes_;
}

void SettingsFileWatch::changed() {
    ++changes_;
    // A file replaced or removed has left the watch; a folder removed too.
    watching_ = watch();
}

bool SettingsFileWatch::watch() {
    if (!watcher_.directories().contains(folder_) && !watcher_.addPath(folder_)) {
        return false;
    }
    if (watcher_.files().contains(path_) || watcher_.addPath(path_)) {
        return true;
    }
    // A file that is not there (yet) is seen by the folder when it comes; one that is there
    // but cannot be watched has to be looked at.
    return !QFileInfo::exists(path_);
}

} // namespace kestavon
