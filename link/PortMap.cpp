/*
 * Turns COM port numbers into device paths, taken from the settings store's PORTS group or, for
 * unmapped numbers, a platform default.
 */
#include "PortMap.h"

#include <QSettings>

namespace kestavon {

PortMap PortMap::load(QSettings& store) {
    std::map<int, QString> entries;
    store.beginGroup(QStringLiteral("PORTS"));
    for (const QString& key : store.childKeys()) {
        bool ok = false;
        const int n =
            key.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive) ? key.mid(3).toInt(&ok) : 0;
        const QString path = store.value(key).toString();
        // An entry such as COM0 or one with an empty path is skipped, so devicePath uses its
        // default.
        if (ok && n > 0 && !path.isEmpty()) {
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
    // COM1 becomes /dev/ttyS0, as these devices count from 0.
    return QStringLiteral("/dev/ttyS%1").arg(comPort - 1);
#endif
}

std::function<PortMap()> PortMap::reader(QSettings& store) {
    // Holds only a reference, so the store must outlive the returned function.
    return [&store] {
        store.sync();
        return load(store);
    };
}

} // namespace kestavon
