/*
 * Turns a failed port open into a German sentence that names the cause. probePort collects what
 * the file system says about the device path, and portOpenErrorText weighs those facts together
 * with the failure kind in a fixed order where the first match wins. The PortProbe handed from one
 * to the other is all they share. Outside Unix the probe keeps its defaults, so the failure kind
 * alone decides there.
 */
#include "PortOpenError.h"

#include "FileName.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestavon {

PortProbe probePort(const QString& devicePath) {
    PortProbe probe;
#ifdef Q_OS_UNIX
    const QByteArray path = fileNameBytes(devicePath);
    struct stat st {};
    // stat follows symbolic links, so a link to a port is judged by its target. After a failure
    // the other fields keep their defaults; the text tests exists first and does not reach them.
    if (::stat(path.constData(), &st) != 0) {
        probe.exists = false;
        return probe;
    }
    probe.isFolder = S_ISDIR(st.st_mode);
    probe.isDevice = S_ISCHR(st.st_mode);
    probe.group = QFileInfo(devicePath).group();
    probe.mayOpen = ::access(path.constData(), R_OK | W_OK) == 0;
    if (probe.isDevice && probe.mayOpen) {
        // Only asked after the port failed to open: a device that is no terminal (a sound
        // card, /dev/null) takes no line settings.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // If this open fails too, isTerminal stays true, so a port held by another program still
        // gets the busy text and is not called a non-serial device.
        if (fd >= 0) {
            probe.isTerminal = ::isatty(fd) == 1;
            ::close(fd);
        }
    }
#else
    Q_UNUSED(devicePath);
#endif
    return probe;
}

QString portOpenErrorText(const QString& portName, const PortProbe& probe, OpenFailure failure,
                          const QString& systemText) {
    if (!probe.exists || failure == OpenFailure::missing) {
        return QStringLiteral("Die Schnittstelle %1 gibt es nicht.").arg(portName);
    }
    if (probe.isFolder) {
        return QStringLiteral("Die Schnittstelle %1 ist keine serielle Schnittstelle, sondern ein "
                              "Ordner.")
            .arg(portName);
    }
    if (!probe.isDevice || !probe.isTerminal) {
        return QStringLiteral("Die Schnittstelle %1 ist keine serielle Schnittstelle.")
            .arg(portName);
    }
    // Tested before the refused case, because a lack of rights can also arrive as refused and
    // would then be reported as a busy port.
    if (!probe.mayOpen) {
        const QString group =
            probe.group.isEmpty()
                ? QStringLiteral("Nehmen Sie Ihren Benutzer in die Gruppe auf, der das Gerät "
                                 "gehört,")
                : QStringLiteral("Das Gerät gehört der Gruppe \"%1\": nehmen Sie Ihren Benutzer "
                                 "in diese Gruppe auf,")
                      .arg(probe.group);
        return QStringLiteral("Die Schnittstelle %1 darf nicht geöffnet werden: keine "
                              "Berechtigung. %2 und melden Sie sich danach neu an.")
            .arg(portName, group);
    }
    if (failure == OpenFailure::refused) {
        // The user may open it, so another program holds it.
        return QStringLiteral("Die Schnittstelle %1 ist belegt: ein anderes Programm benutzt sie.")
            .arg(portName);
    }
    // Both texts go in with one arg call, so a percent sign followed by a digit in portName is not
    // taken for a placeholder.
    return QStringLiteral("Die Schnittstelle %1 lässt sich nicht öffnen: %2")
        .arg(portName, systemText);
}

} // namespace kestavon
