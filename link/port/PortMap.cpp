#include "PortMap.h"

#include "FileName.h"
#include "StoredText.h"

#include <QFile>
#include <QSettings>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

namespace kestavon {

namespace {

// What tells the settings file from the one read last: which file it is, its size and its
// times, and whether it is a regular file; a file that is not there has a stamp of its own.
// None where the store is no file (the registry) or cannot be looked at: then it is read
// every time.
using FileStamp = std::array<long long, 8>;
constexpr size_t regularAt = 7; // 1 for a regular file, 0 for anything else, -1 for none

std::optional<FileStamp> fileStamp(const QString& path) {
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::stat(fileNameBytes(path).constData(), &st) == 0) {
        return FileStamp{static_cast<long long>(st.st_dev),
                         static_cast<long long>(st.st_ino),
                         static_cast<long long>(st.st_size),
                         st.st_mtim.tv_sec,
                         st.st_mtim.tv_nsec,
                         st.st_ctim.tv_sec,
                         st.st_ctim.tv_nsec,
                         S_ISREG(st.st_mode) ? 1 : 0};
    }
    if (errno == ENOENT) {
        return FileStamp{-1, -1, -1, -1, -1, -1, -1, -1};
    }
#else
    Q_UNUSED(path);
#endif
    return std::nullopt;
}

} // namespace

PortMap PortMap::load(QSettings& store) {
    std::map<int, QString> entries;
    store.beginGroup(QStringLiteral("PORTS"));
    for (const QString& key : store.childKeys()) {
        bool ok = false;
        const int n =
            key.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive) ? key.mid(3).toInt(&ok) : 0;
        if (!ok || n <= 0) {
            continue; // not read: a line "=..." is an empty key, which QSettings warns about
        }
        const QString path = storedText(store, key);
        if (!path.isEmpty()) {
            entries[n] = path;
        }
    }
    store.endGroup();
    return PortMap(std::move(entries));
}

QString PortMap::devicePath(int comPort) const {
    const auto it = entries_.find(comPort);
    if (it != entries_.end()) {
        return it->second;
    }
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comPort);
#else
    return QStringLiteral("/dev/ttyS%1").arg(comPort - 1);
#endif
}

std::function<PortMap()> PortMap::reader(QSettings& store, ChangeCount changes) {
    // Every click on a key opens the port. Taking up the file through QSettings looks at the
    // file and at each system-wide one behind it; one look tells whether the file changed,
    // and a watcher's count tells it without a look (bench_exchange prints what the look
    // costs a click).
    struct Read {
        std::optional<FileStamp> stamp;
        std::optional<std::uint64_t> changes;
        PortMap map;
    };
    // No stamp yet: the first call reads.
    return [&store, changes = std::move(changes), last = std::make_shared<Read>()] {
        const std::optional<std::uint64_t> seen = changes ? changes() : std::nullopt;
        if (seen && seen == last->changes && last->stamp) {
            return last->map;
        }
        const std::optional<FileStamp> now = fileStamp(store.fileName());
        if (!now || last->stamp != now) {
            // A FIFO put in the file's place is not read: the read would wait for a writer
            // for ever. The map read last stays until a file is there again.
            if (!now || (*now)[regularAt] != 0) {
                store.sync();
                last->map = load(store);
            }
            last->stamp = now;
        }
        last->changes = seen;
        return last->map;
    };
}

} // namespace kestavon
