#include "PortLock.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestavon {

namespace {

// The process number in a lock file: ten ASCII digits and a line end for most programs, a
// binary int for old ones. 0 when there is none.
long lockingProcess(const char* content, ssize_t size) {
    if (size == static_cast<ssize_t>(sizeof(int))) {
        int binary = 0;
        std::memcpy(&binary, content, sizeof binary);
        if (binary > 0) {
            return binary;
        }
    }
    long pid = 0;
    ssize_t i = 0;
    while (i < size && (content[i] == ' ' || content[i] == '\t')) {
        ++i;
    }
    for (; i < size && content[i] >= '0' && content[i] <= '9' && pid < 1'000'000'000; ++i) {
        pid = pid * 10 + (content[i] - '0');
    }
    return pid;
}

// Whether the lock file at `path` exists and names a running process.
bool held(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno != ENOENT && errno != ENOTDIR;
    }
    char content[128];
    const ssize_t size = ::read(fd, content, sizeof content);
    ::close(fd);
    if (size < 0) {
        return true;
    }
    const long pid = lockingProcess(content, size);
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

bool heldUnderItsNames(const QString& folder, const QString& devicePath) {
    const QString base = devicePath.section(QLatin1Char('/'), -1);
    if (held(folder + QStringLiteral("/LCK..") + base)) {
        return true;
    }
    const QString dev = QStringLiteral("/dev/");
    if (devicePath.startsWith(dev)) {
        QString below = devicePath.mid(dev.size());
        below.replace(QLatin1Char('/'), QLatin1Char('_'));
        if (below != base) {
            return held(folder + QStringLiteral("/LCK..") + below);
        }
    }
    return false;
}

bool heldUnderTargetNames(const QString& folder, const QString& linkPath) {
    const QString device = QFileInfo(linkPath).canonicalFilePath();
    return !device.isEmpty() && heldUnderItsNames(folder, device);
}

} // namespace kestavon
