/*
 * Finds the USB device above a serial device file by climbing through sysfs, and reads its ids and
 * texts. usbAdapterOf turns the file's device number into a sysfs link, resolves it and goes up
 * folder by folder until ueventValue reports a USB device there. The attribute files then pass
 * through parseSysfsId and parseSysfsText. The functions share no state, and an attribute that
 * cannot be read leaves its field empty without failing the whole lookup.
 */
#include "UsbAdapter.h"

#include "FileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace kestavon {

namespace {

#ifdef Q_OS_LINUX
// A sysfs file holds one page at most; a longer file is no attribute of the kernel's.
constexpr qint64 attributeMax = 4096;

QByteArray readAttribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    return file.read(attributeMax);
}
#endif

} // namespace

std::optional<quint16> parseSysfsId(const QByteArray& content) {
    const QByteArray digits = content.trimmed();
    // Four digits are also what a quint16 can hold: "FFFF" gives 65535, a fifth digit could
    // overflow.
    if (digits.isEmpty() || digits.size() > 4) {
        return std::nullopt;
    }
    quint16 id = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // "0403" runs through 0, 4, 64 and 1027.
        id = static_cast<quint16>(id * 16 + digit);
    }
    return id;
}

QString parseSysfsText(const QByteArray& content) {
    QString text;
    bool gap = false;
    for (const QChar c : QString::fromUtf8(content)) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            // A blank only notes a gap; the space is written with the next visible character, so
            // blanks at either end leave none.
            gap = !text.isEmpty();
            continue;
        }
        if (gap) {
            text += QLatin1Char(' ');
            gap = false;
        }
        text += c;
    }
    return text;
}

std::optional<QByteArray> ueventValue(const QByteArray& content, const QByteArray& key) {
    std::optional<QByteArray> value;
    for (const QByteArray& line : content.split('\n')) {
        // The length test comes first, so that line[key.size()] exists. The '=' keeps the key
        // "DEV" from matching "DEVTYPE=usb_device"; "DEVTYPE=" alone gives an empty value, not
        // nullopt.
        if (line.size() > key.size() && line.startsWith(key) && line[key.size()] == '=') {
            value = line.mid(key.size() + 1);
        }
    }
    return value;
}

std::optional<UsbAdapter> usbAdapterOf(const QString& device, const QString& sysfsRoot) {
#ifdef Q_OS_LINUX
    struct stat info {};
    if (::stat(fileNameBytes(device).constData(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return std::nullopt;
    }
    const QDir root(sysfsRoot);
    // The kernel's name of the device may differ from the file's (a node made by hand): its
    // number tells which tty it is.
    const QString tty = root.filePath(
        QStringLiteral("dev/char/%1:%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev)));
    const QString devices = QFileInfo(root.filePath(QStringLiteral("devices"))).canonicalFilePath();
    QString folder = QFileInfo(tty + QStringLiteral("/device")).canonicalFilePath();
    // An empty path would make the prefix below "/", which every absolute path has, and the climb
    // would never end at the root.
    if (devices.isEmpty()) {
        return std::nullopt;
    }
    // Up the device's parents (the USB serial port, its interface, the USB device), within
    // the devices of this sysfs.
    while (folder.startsWith(devices + QLatin1Char('/'))) {
        const QDir here(folder);
        if (ueventValue(readAttribute(here.filePath(QStringLiteral("uevent"))), "DEVTYPE") ==
            "usb_device") {
            UsbAdapter adapter;
            adapter.vendorId =
                parseSysfsId(readAttribute(here.filePath(QStringLiteral("idVendor"))));
            adapter.productId =
                parseSysfsId(readAttribute(here.filePath(QStringLiteral("idProduct"))));
            adapter.manufacturer =
                parseSysfsText(readAttribute(here.filePath(QStringLiteral("manufacturer"))));
            adapter.product =
                parseSysfsText(readAttribute(here.filePath(QStringLiteral("product"))));
            adapter.serial = parseSysfsText(readAttribute(here.filePath(QStringLiteral("serial"))));
            return adapter;
        }
        // The climb ends at the devices folder itself, which lacks the slash of the prefix; a
        // folder left empty by a missing link never enters the loop.
        folder = QFileInfo(folder).path();
    }
#else
    Q_UNUSED(device);
    Q_UNUSED(sysfsRoot);
#endif
    return std::nullopt;
}

} // namespace kestavon
