// The USB adapter behind a serial device, as the kernel shows it in sysfs: the USB device
// above the tty holds the vendor and product ids and the adapter's own texts, each in a file
// of its own ("0403\n", "FTDI\n"). Every file is the adapter's word: a faulty or hostile
// adapter can put any bytes there.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace kestavon {

struct UsbAdapter {
    std::optional<quint16> vendorId;  // idVendor
    std::optional<quint16> productId; // idProduct
    QString manufacturer;             // manufacturer
    QString product;                  // product
    QString serial;                   // serial
};

// Where sysfs stands; the tests and the fuzz target give a folder of their own.
inline const QString systemSysfs = QStringLiteral("/sys");

// The adapter behind `device` (a device file, or a link to one): the tty that has its device
// number (<sysfsRoot>/dev/char/<major>:<minor>), then up from the tty's device to the first
// folder whose uevent says DEVTYPE=usb_device. Empty for a device that is no USB adapter's,
// for anything but a character device, and on Windows.
std::optional<UsbAdapter> usbAdapterOf(const QString& device,
                                       const QString& sysfsRoot = systemSysfs);

// The readers of the files' contents.

// An id file: one to four hex digits, blanks and a line end around them ("0403\n"). Empty
// for anything else.
std::optional<quint16> parseSysfsId(const QByteArray& content);

// A text file, as UTF-8: every run of blanks and control characters (a line end, an escape
// that would steer the terminal) is one space, none at either end, so the text stays on its
// line and in its column of the ports table.
QString parseSysfsText(const QByteArray& content);

// The value of `key` in a uevent file (lines "KEY=value"); the last line for the key counts.
// Empty when no line has the key.
std::optional<QByteArray> ueventValue(const QByteArray& content, const QByteArray& key);

} // namespace kestavon
