// Which device stands behind COM n: an entry of the per-user settings (section "PORTS", key
// "COM<n>", value a device path), else the platform's own name.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QSettings;

namespace kestavon {

class PortMap {
public:
    PortMap() = default;
    explicit PortMap(std::map<int, QString> entries) : entries_(std::move(entries)) {}

    // Reads the "PORTS" section of `store`.
    static PortMap load(QSettings& store);
    // Reads the section afresh whenever the settings file has changed since the reader's last
    // call, so a COM port mapped while the program runs counts from the next open on. A
    // store that is no file (the registry) is read on every call. Something put in the file's
    // place that is no regular file (a FIFO) is not read: the map read last stays. `store`
    // must outlive the reader.
    //
    // `changes`, where given, counts the changes to the settings file that something watching
    // it has seen (a file-system watcher in the window's event loop), or tells nothing while
    // that cannot watch. While the count stands still the file is not looked at, which spares
    // every open a system call.
    using ChangeCount = std::function<std::optional<std::uint64_t>()>;
    static std::function<PortMap()> reader(QSettings& store, ChangeCount changes = {});

    // The device path for COM `comPort`: the mapped path, or /dev/ttyS<n-1> on Linux and
    // COM<n> on Windows.
    QString devicePath(int comPort) const;

    void set(int comPort, const QString& devicePath) { entries_[comPort] = devicePath; }

    // The mapped COM ports, each with its device path.
    const std::map<int, QString>& entries() const { return entries_; }

private:
    std::map<int, QString> entries_;
};

} // namespace kestavon
