// Lock files of other programs. Many serial terminals mark a port they use with a file
// "LCK..<device>" in the lock folder, holding their process number. A port whose lock file
// names a running process is in use, even when that program did not open the device
// exclusively. Kestavon writes no lock file itself: it holds the device exclusively while
// the port is open (TIOCEXCL and flock), which keeps the others off.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace kestavon {

// The lock folder on Linux.
inline const QString lockFolder = QStringLiteral("/var/lock");

// The process number in a lock file's content: ASCII digits (ten wide with a line end for
// most programs, sometimes followed by the program's name), or a binary int of four bytes
// from old ones. 0 when there is none.
long lockingProcess(QByteArrayView content);

// The lock files in `folder` that may name the device at `devicePath`. Both usual names:
// "LCK..ttyUSB0" for /dev/ttyUSB0, and for a device below /dev/ the path with "/" as "_"
// ("LCK..pts_3" for /dev/pts/3). A port opened at every click keeps them for its device
// rather than build the names each time.
class LockFiles {
public:
    LockFiles() = default;
    LockFiles(const QString& folder, const QString& devicePath);
    bool isFor(const QString& folder, const QString& devicePath) const {
        return devicePath == devicePath_ && folder == folder_;
    }
    // Whether one of them names a process that still runs. An unreadable lock file counts as
    // held; one with no number in it, or the number of a process that has ended, does not.
    bool held() const;

private:
    QString folder_;
    QString devicePath_;
    std::vector<QByteArray> paths_; // encoded for the system
};

// Whether a lock file in `folder` for `devicePath` names a process that still runs.
bool heldUnderItsNames(const QString& folder, const QString& devicePath);

// For a link (/dev/serial/by-id/...): whether a lock file names the device it leads to; the
// other program may have named the device rather than the link.
bool heldUnderTargetNames(const QString& folder, const QString& linkPath);

} // namespace kestavon
