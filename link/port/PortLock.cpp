#include "PortLock.h"

#include "FileName.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace kestavon {

long lockingProcess(QByteArrayView content) {
    // The binary form: an int of four bytes in the machine's own byte order. A process number
    // (below 2^22) leaves a byte of it zero, which a text never holds: "123\n" from a short
    // process number is four bytes too, and it is text.
    if (content.size() == static_cast<qsizetype>(sizeof(int)) && content.contains('\0')) {
        int binary = 0;
        std::memcpy(&binary, content.data(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    qsizetype i = 0;
    while (i < content.size() && (content[i] == ' ' || content[i] == '\t')) {
        ++i;
    }
    long pid = 0;
    for (; i < content.size() && content[i] >= '0' && content[i] <= '9'; ++i) {
        pid = pid * 10 + (content[i] - '0');
        if (pid > std::numeric_limits<pid_t>::max()) {
            return 0; // no process has such a number; as a pid_t it would name a group or all
        }
    }
    return pid;
}

namespace {

// Whether the lock file at `path` exists and names a running process.
bool namesRunningProcess(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno != ENOENT && errno != ENOTDIR;
    }
    char content[128];
    const ssize_t size = ::read(fd, content, sizeof content);
    ::close(fd);
    if (size < 0) {
        return true;
    }
    const long pid = lockingProcess(QByteArrayView(content, size));
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

LockFiles::LockFiles(const QString& folder, const QString& devicePath)
    : folder_(folder), devicePath_(devicePath) {
    const QString base = devicePath.mid(devicePath.lastIndexOf(QLatin1Char('/')) + 1);
    paths_.push_back(fileNameBytes(folder + QStringLiteral("/LCK..") + base));
    const QString dev = QStringLiteral("/dev/");
    if (devicePath.startsWith(dev)) {
        QString below = devicePath.mid(dev.size());
        below.replace(QLatin1Char('/'), QLatin1Char('_'));
        if (below != base) {
            paths_.push_back(fileNameBytes(folder + QStringLiteral("/LCK..") + below));
        }
    }
}

bool LockFiles::held() const {
    return std::any_of(paths_.begin(), paths_.end(),
                       [](const QByteArray& p) { return namesRunningProcess(p); });
}

bool heldUnderItsNames(const QString& folder, const QString& devicePath) {
    return LockFiles(folder, devicePath).held();
}

bool heldUnderTargetNames(const QString& folder, const QString& linkPath) {
    const QString device = QFileInfo(linkPath).canonicalFilePath();
    return !device.isEmpty() && heldUnderItsNames(folder, device);
}

} // namespace kestavon
