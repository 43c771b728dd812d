// What the ports listing reads from sysfs, any content in each file: a USB adapter's tree made
// once in a scratch folder (the tty, the USB serial port, the interface, the USB device), and
// the input cut at each 0x1F into the files of the USB device and the interface: its uevent,
// idVendor, idProduct, manufacturer, product, serial, then the interface's uevent; a file
// the input does not reach is not there. The adapter is the first folder above the port
// whose uevent says usb_device, with its ids and texts as its files hold them; an id reads
// back from its four-digit form; a text has no control character, no blank at either end or
// two together, and reads back the same; the listing keeps each port on its line.
#include "FuzzCheck.h"
#include "PortsListing.h"
#include "UsbAdapter.h"

#include <QDir>
#include <QList>
#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace kestavon;

namespace {
// A device file that is always there; the tree gives its number to the adapter's tty.
const QString device = QStringLiteral("/dev/null");

enum Part { DeviceUevent, IdVendor, IdProduct, Manufacturer, Product, Serial, InterfaceUevent };
constexpr int partCount = 7;

struct Tree {
    QString root;
    QString usbDevice;
    QString interface;
};

const Tree& tree() {
    static const Tree t = [] {
        Tree made;
        made.root = fuzz::scratchPath(QStringLiteral("sys"));
        // Short names (usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0 in the kernel's tree): each step
        // of a path is a look-up in every canonical path taken.
        made.usbDevice = made.root + QStringLiteral("/devices/d");
        made.interface = made.usbDevice + QStringLiteral("/i");
        const QString port = made.interface + QStringLiteral("/p");
        const QString tty = port + QStringLiteral("/t");
        FUZZ_CHECK(QDir().mkpath(tty));
        FUZZ_CHECK(QDir().mkpath(made.root + QStringLiteral("/dev/char")));
        fuzz::writeScratchFile(port + QStringLiteral("/uevent"), "DRIVER=ftdi_sio\n");
        FUZZ_CHECK(QFile::link(QStringLiteral("../../p"), tty + QStringLiteral("/device")));
        struct stat info {};
        FUZZ_CHECK(::stat(QFile::encodeName(device).constData(), &info) == 0);
        FUZZ_CHECK(QFile::link(QStringLiteral("../../devices/d/i/p/t"),
                               made.root + QStringLiteral("/dev/char/%1:%2")
                                               .arg(major(info.st_rdev))
                                               .arg(minor(info.st_rdev))));
        return made;
    }();
    return t;
}

QString partPath(int part) {
    static const char* const names[partCount] = {"uevent",  "idVendor", "idProduct", "manufacturer",
                                                 "product", "serial",   "uevent"};
    return (part == InterfaceUevent ? tree().interface : tree().usbDevice) + QLatin1Char('/') +
           QLatin1String(names[part]);
}

bool saysUsbDevice(const std::optional<QByteArray>& uevent) {
    return uevent && ueventValue(*uevent, "DEVTYPE") == "usb_device";
}

void checkId(const std::optional<QByteArray>& content, const std::optional<quint16>& id) {
    FUZZ_CHECK(id == (content ? parseSysfsId(*content) : std::nullopt));
    if (id) {
        FUZZ_CHECK(content->trimmed().size() >= 1 && content->trimmed().size() <= 4);
        const QByteArray fourDigits = QByteArray::number(*id, 16).rightJustified(4, '0') + '\n';
        FUZZ_CHECK(parseSysfsId(fourDigits) == id);
    }
}

void checkText(const std::optional<QByteArray>& content, const QString& text) {
    FUZZ_CHECK(text == (content ? parseSysfsText(*content) : QString()));
    for (const QChar c : text) {
        FUZZ_CHECK(c.category() != QChar::Other_Control);
        FUZZ_CHECK(c == u' ' || !c.isSpace());
    }
    FUZZ_CHECK(!text.startsWith(u' ') && !text.endsWith(u' ') && !text.contains(u"  "));
    FUZZ_CHECK(parseSysfsText(text.toUtf8()) == text);
    if (content) {
        FUZZ_CHECK(text.size() <= content->size());
        // Plain words with one blank between them, as an adapter gives them, stand unchanged.
        const QByteArray body = content->endsWith('\n') ? content->chopped(1) : *content;
        const bool printable =
            std::all_of(body.begin(), body.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
        if (printable && body == body.simplified()) {
            FUZZ_CHECK(text.toUtf8() == body);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> pieces = fuzz::bytes(data, size).split('\x1f');
    std::optional<QByteArray> parts[partCount];
    for (int i = 0; i < partCount; ++i) {
        const QString path = partPath(i);
        if (i < pieces.size()) {
            parts[i] = pieces[i];
            fuzz::writeScratchFile(path, pieces[i]);
        } else {
            ::unlink(QFile::encodeName(path).constData());
        }
    }
    for (const auto& uevent : {parts[DeviceUevent], parts[InterfaceUevent]}) {
        if (const auto type = uevent ? ueventValue(*uevent, "DEVTYPE") : std::nullopt) {
            FUZZ_CHECK(!type->contains('\n'));
            FUZZ_CHECK(uevent->startsWith("DEVTYPE=" + *type) ||
                       uevent->contains("\nDEVTYPE=" + *type));
        }
    }

    const std::optional<UsbAdapter> adapter = usbAdapterOf(device, tree().root);
    // Up from the port: the interface comes before the USB device.
    const bool atInterface = saysUsbDevice(parts[InterfaceUevent]);
    FUZZ_CHECK(adapter.has_value() == (atInterface || saysUsbDevice(parts[DeviceUevent])));
    if (adapter && atInterface) {
        FUZZ_CHECK(!adapter->vendorId && !adapter->productId);
        FUZZ_CHECK(adapter->manufacturer.isEmpty() && adapter->product.isEmpty() &&
                   adapter->serial.isEmpty());
    } else if (adapter) {
        checkId(parts[IdVendor], adapter->vendorId);
        checkId(parts[IdProduct], adapter->productId);
        checkText(parts[Manufacturer], adapter->manufacturer);
        checkText(parts[Product], adapter->product);
        checkText(parts[Serial], adapter->serial);
    }

    PortMap map;
    map.set(1, device);
    for (int com = 2; com <= 9; ++com) {
        map.set(com, tree().root + QStringLiteral("/no-device"));
    }
    const std::vector<PortEntry> entries =
        listPorts(map, tree().root + QStringLiteral("/by-id"), tree().root);
    FUZZ_CHECK(entries.size() == 9);
    FUZZ_CHECK(entries[0].usbSerial == (adapter ? adapter->serial : QString()));
    FUZZ_CHECK(portsTable(entries).count(u'\n') == 10);
    return 0;
}
