/*
 * Builds one entry for each of COM1 to COM9 and lays the entries out as a text table. The listing
 * gathers the by-id links once, and off Linux the driver's port list too, then takes each port
 * through presence, stable link, adapter texts and access. Those last three are looked up only for
 * a port that exists; an absent one keeps the entry's defaults. The table step asks the system
 * nothing: it works from the entries alone and turns flags and empty texts into words and dashes.
 */
#include "PortsListing.h"

#include "FileName.h"
#include "UsbAdapter.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>
#include <algorithm>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestavon {

namespace {

// Qt returns an empty text for a path that does not exist. Falling back to the path as given keeps
// two different missing paths from comparing equal as two empty texts.
QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

#ifndef Q_OS_LINUX
// Whether the serial-port driver's port is the device the port map names. On Windows the
// map names "COM3" and the driver "\\.\COM3" (its port name "COM3"); elsewhere both are
// paths, compared where their links lead.
bool samePort(const QSerialPortInfo& port, const QString& device) {
#ifdef Q_OS_WIN
    return port.portName().compare(device, Qt::CaseInsensitive) == 0;
#else
    return canonical(port.systemLocation()) == canonical(device);
#endif
}
#endif

// Pads the id to four hex digits: 0x403 with the name "FTDI" gives "0403 FTDI", and without a name
// just "0403". Without an id the name is dropped as well.
QString idText(bool has, quint16 id, const QString& name) {
    if (!has) {
        return QString();
    }
    const QString hex = QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
    return name.isEmpty() ? hex : hex + QLatin1Char(' ') + name;
}

} // namespace

std::vector<PortEntry> listPorts(const PortMap& map, const QString& byIdFolder,
                                 const QString& sysfsRoot) {
#ifdef Q_OS_LINUX
    // The adapter's ids and texts come from the USB device above the port in sysfs.
#else
    // Elsewhere the serial-port driver tells them.
    Q_UNUSED(sysfsRoot);
    const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
#endif
    // Qt counts links to device nodes as system entries, so QDir::System is needed to see them.
    // The order by name decides which link wins when several lead to one device. A missing folder
    // gives an empty list.
    const QFileInfoList links =
        QDir(byIdFolder)
            .entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<PortEntry> entries;
    for (int com = 1; com <= 9; ++com) {
        PortEntry e;
        e.com = com;
        e.device = map.devicePath(com);
#ifndef Q_OS_LINUX
        const auto port =
            std::find_if(available.begin(), available.end(),
                         [&](const QSerialPortInfo& p) { return samePort(p, e.device); });
#endif
#ifdef Q_OS_WIN
        // "COM3" is no file: the port is there when the driver lists it.
        e.exists = port != available.end();
#else
        // Writing to /dev/ttyUSB0 with no adapter plugged in leaves a plain file there.
        struct stat info {};
        e.exists = ::stat(fileNameBytes(e.device).constData(), &info) == 0;
        // The mode is looked at only after stat succeeded; before that the structure holds nothing
        // but zeros.
        e.notSerial = e.exists && !S_ISCHR(info.st_mode);
#endif
        if (e.exists) {
            const QString target = canonical(e.device);
            for (const QFileInfo& link : links) {
                if (canonical(link.absoluteFilePath()) == target) {
                    e.stableName = link.absoluteFilePath();
                    break;
                }
            }
#ifdef Q_OS_LINUX
            if (const auto adapter = usbAdapterOf(e.device, sysfsRoot)) {
                e.usbVendor = idText(adapter->vendorId.has_value(), adapter->vendorId.value_or(0),
                                     adapter->manufacturer);
                e.usbProduct = idText(adapter->productId.has_value(),
                                      adapter->productId.value_or(0), adapter->product);
                e.usbSerial = adapter->serial;
            }
#else
            // The file can exist without the driver listing it, so the search result is checked
            // again before it is used.
            if (port != available.end()) {
                e.usbVendor = idText(port->hasVendorIdentifier(), port->vendorIdentifier(),
                                     port->manufacturer());
                e.usbProduct = idText(port->hasProductIdentifier(), port->productIdentifier(),
                                      port->description());
                e.usbSerial = port->serialNumber();
            }
#endif
#ifdef Q_OS_WIN
            e.mayOpenKnown = false;
#else
            // access judges by the real user id, and both reading and writing must be allowed.
            e.mayOpen = ::access(fileNameBytes(e.device).constData(), R_OK | W_OK) == 0;
#endif
        }
        // Absent ports are added too, so the result has nine entries in COM order.
        entries.push_back(e);
    }
    return entries;
}

QString portsTable(const std::vector<PortEntry>& entries) {
    const auto orDash = [](const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; };
    const auto yesNo = [](bool b) { return b ? QStringLiteral("ja") : QStringLiteral("nein"); };
    std::vector<QStringList> rows;
    rows.push_back({QStringLiteral("Port"), QStringLiteral("Gerät"), QStringLiteral("vorhanden"),
                    QStringLiteral("Zugriff"), QStringLiteral("by-id"),
                    QStringLiteral("USB-Hersteller"), QStringLiteral("USB-Produkt"),
                    QStringLiteral("Seriennummer")});
    for (const PortEntry& e : entries) {
        // An absent port shows "nein" and "-", a plain file "kein Gerät" and "-"; only a real
        // device with known access gets "ja" or "nein" in the access column.
        rows.push_back(
            {QStringLiteral("COM%1").arg(e.com), e.device,
             e.notSerial ? QStringLiteral("kein Gerät") : yesNo(e.exists),
             e.exists && !e.notSerial && e.mayOpenKnown ? yesNo(e.mayOpen) : QStringLiteral("-"),
             orDash(e.stableName), orDash(e.usbVendor), orDash(e.usbProduct), orDash(e.usbSerial)});
    }
    std::vector<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            widths[static_cast<size_t>(i)] =
                std::max(widths[static_cast<size_t>(i)], row[i].size());
        }
    }
    QString table;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Each column is as wide as its longest cell plus two blanks: "Port" over "COM1" takes
            // six. The last cell is not padded, so no line ends in blanks.
            line += i + 1 < row.size() ? row[i].leftJustified(widths[static_cast<size_t>(i)] + 2)
                                       : row[i];
        }
        table += line + QLatin1Char('\n');
    }
    return table;
}

} // namespace kestavon
